/*
 * Turns a one-word device description into a model. MakeDevice splits the word at the first ':'
 * into a kind and a settings text. ParseSettings cuts the settings at commas into key=value pairs,
 * sends port= to the caller's string and parses every other value with ParseNumber. Each kind then
 * removes the keys it understands with Take or Take32, and any key left over makes the whole
 * description fail. For example, "touch:vid=1,foo=2" parses, but foo is never taken, so it is
 * refused.
 */
#include "sim/models/device_spec.h"

#include <charconv>
#include <map>
#include <optional>

#include "protocol/device_catalog.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"

namespace orv::sim {

namespace {

using Settings = std::map<std::string, std::uint32_t, std::less<>>;

// The "0x" prefix counts only when digits follow it. So "0x" alone is read in base 10, stops at
// the 'x' and is refused. "0x1F" gives 31. "12a", an empty text, a minus sign or a value above 32
// bits give nullopt.
std::optional<std::uint32_t> ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// port: where a "port=" setting goes; nullptr when the device has no USB socket.
bool ParseSettings(std::string_view text, Settings& settings, std::string* port, std::string& error) {
    // A trailing comma ends the loop cleanly, but two commas in a row give an empty item with no
    // '=' and are refused. A repeated key keeps its last value.
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const auto equals = item.find('=');
        if (equals == std::string_view::npos) {
            error = "expected key=value, got \"" + std::string(item) + "\"";
            return false;
        }
        const std::string_view key = item.substr(0, equals);
        if (key == "port") {
            const std::string_view socket = item.substr(equals + 1);
            // The socket text is checked only for being non-empty; its shape is not validated
            // here.
            if (!port || socket.empty()) {
                error = port ? "port needs a USB port path, e.g. port=1-2.3"
                             : "port applies only to a device on the bus";
                return false;
            }
            *port = socket;
            continue;
        }
        const auto value = ParseNumber(item.substr(equals + 1));
        if (!value) {
            error = "bad number in \"" + std::string(item) + "\"";
            return false;
        }
        // An empty key, as in "=5", is stored too and then refused as a leftover setting.
        settings[std::string(key)] = *value;
    }
    return true;
}

// Takes a setting out of the table, or the default. A value too large for 16 bits
// stays in the table, so that the device text is refused.
std::uint16_t Take(Settings& settings, std::string_view key, std::uint16_t fallback) {
    const auto found = settings.find(key);
    // For example, len=70000 is not taken, so the key is still present when MakeDevice checks for
    // leftovers.
    if (found == settings.end() || found->second > 0xFFFF) return fallback;
    const auto value = static_cast<std::uint16_t>(found->second);
    settings.erase(found);
    return value;
}

// Has no range check: any value that ParseNumber accepted is taken.
std::uint32_t Take32(Settings& settings, std::string_view key, std::uint32_t fallback) {
    const auto found = settings.find(key);
    if (found == settings.end()) return fallback;
    const std::uint32_t value = found->second;
    settings.erase(found);
    return value;
}

}  // namespace

std::unique_ptr<DeviceModel> MakeDevice(std::string_view spec, std::string* error, std::string* port) {
    std::string why;
    const auto colon = spec.find(':');
    const std::string_view kind = spec.substr(0, colon);
    Settings settings;
    // Cleared first, so the port stays empty when the description has no port= setting.
    if (port) port->clear();
    if (colon != std::string_view::npos && !ParseSettings(spec.substr(colon + 1), settings, port, why)) {
        if (error) *error = std::string(spec) + ": " + why;
        return nullptr;
    }

    std::unique_ptr<DeviceModel> model;
    if (kind == "touch") {
        const auto vid = Take(settings, "vid", kCapTouchId.vendorId);
        const auto pid = Take(settings, "pid", vid == kCapTouchSecondId.vendorId ? kCapTouchSecondId.productId
                                                                                 : kCapTouchId.productId);
        auto touch = std::make_unique<TouchController>(vid, pid, Take(settings, "len", 64));
        touch->record.setLength(Take(settings, "record", 256));
        model = std::move(touch);
    } else if (kind == "led") {
        const auto vid = Take(settings, "vid", kLedStripId.vendorId);
        const auto pid = Take(settings, "pid", vid == kLedStripSecondId.vendorId ? kLedStripSecondId.productId
                                                                                 : kLedStripId.productId);
        auto led = std::make_unique<LedController>(vid, pid, Take(settings, "len", 64));
        led->record.setLength(Take(settings, "record", 256));
        model = std::move(led);
    } else if (kind == "download") {
        DownloadOptions options;
        options.vendorId = Take(settings, "vid", kDownloadVendors[0]);
        // The product id defaults to the vendor id that was just chosen, so "download:vid=0xDF51"
        // also gets that value as its pid.
        options.productId = Take(settings, "pid", options.vendorId);
        options.reportLength = Take(settings, "len", 64);
        options.protocolVersion = Take(settings, "ver", options.protocolVersion);
        options.pageLength = Take32(settings, "page", options.pageLength);
        options.appStart = Take32(settings, "start", options.appStart);
        options.appLength = Take32(settings, "size", options.appLength);
        model = std::make_unique<DownloadDevice>(options);
    } else if (kind == "device") {
        const auto vid = Take(settings, "vid", kDeviceId.vendorId);
        const auto pid = Take(settings, "pid", kDeviceId.productId);
        model = std::make_unique<NormalDevice>(vid, pid, Take(settings, "len", 64));
    } else if (kind == "vesper") {
        const auto pid = Take(settings, "pid", kVesperDeckIds[0].productId);
        const auto page = Take(settings, "page", 0xFF00);
        const auto usage = Take(settings, "usage", 1);
        model = std::make_unique<VesperDeck>(pid, page, usage, Take(settings, "len", 64));
    } else {
        why = "unknown device kind \"" + std::string(kind) + "\"";
    }
    // std::map keeps its keys in order, so the message names the leftover key that sorts first
    // alphabetically. Either a foreign key or an out-of-range 16-bit value ends up here.
    if (model && !settings.empty()) {
        why = "setting \"" + settings.begin()->first + "\" does not apply to " + std::string(kind) +
              " or is out of range";
        model.reset();
    }
    if (!model && error) *error = std::string(spec) + ": " + why;
    return model;
}

// The defaults in this text are written out by hand, not read from the constants MakeDevice uses,
// so a change to either one needs the same change in the other.
std::string DeviceSpecHelp() {
    return "Devices: KIND or KIND:KEY=VALUE,... (numbers decimal or 0x hexadecimal)\n"
           "  touch     touch controller / Cap-TouchScreen   vid=0x2965 pid=0x5023 len=64\n"
           "            (vid=0x8765 defaults pid to 0x4321)\n"
           "  led       LED strip controller                 vid=0x126C pid=0x4352 len=64\n"
           "            (vid=0x1234 defaults pid to 0x5678)\n"
           "  download  device in download mode              vid=0xDF50 pid=<vid> len=64 (or 32)\n"
           "            ver=0x0288 (or 0x0200) page=1024 start=0x08003000 size=0x1C800\n"
           "            (page length, application start and length; 0x0200 has fixed ones)\n"
           "  device    the Device in normal mode            vid=0x1AAD pid=0x000F len=64\n"
           "            (also vid=0x8342 pid=0x010A, vid=0x1FF7 pid=0x0007)\n"
           "  vesper    Vesper Deck (vendor id 0x05AC)       pid=0xF8FF page=0xFF00 usage=1 len=64\n"
           "len sets both report lengths, counting the report id byte.\n"
           "touch and led also take record=N: the production record's length in bytes (256).\n"
           "Every kind also takes port=P (not with --serial): the USB socket it is plugged into,\n"
           "as the bus numbers it (port=1-2.3: bus 1, port 2, hub port 3); without it device N\n"
           "is in socket sim-N.\n";
}

}  // namespace orv::sim
