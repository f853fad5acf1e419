/*
 * Builds the list of present USB devices by walking udev's usb subsystem and keeping only the
 * usb_device entries. Each entry gets an id made of a VID/PID prefix and an instance part, which
 * is the serial number or else the sysname, plus the sysname as its port path. The result is kept
 * and returned again for as long as the change monitor's event count equals the count it was read
 * at.
 */
#include "platform/linux/udev_instances.h"

#include <libudev.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/linux/udev_scan.h"

namespace orv::platform {

namespace {

// idVendor and idProduct hold four hexadecimal digits.
std::optional<std::uint16_t> HexId(udev_device& device, const char* attribute) {
    const char* text = udev_device_get_sysattr_value(&device, attribute);
    if (!text) return std::nullopt;
    // from_chars must use up the whole value: "04d8" parses, while "04d8x" or an empty value gives
    // nullopt.
    const char* end = text + std::strlen(text);  // udev has dropped the newline
    std::uint16_t value = 0;
    const auto [last, error] = std::from_chars(text, end, value, 16);
    if (error != std::errc() || last != end || last == text) return std::nullopt;
    return value;
}

InstanceEntry EntryFor(udev_device& device) {
    const auto vendor = HexId(device, "idVendor");
    const auto product = HexId(device, "idProduct");
    // A device missing either id still gets an entry, marked unreadable, with an empty id and
    // port.
    if (!vendor || !product) return InstanceEntry{false, {}, {}};

    const char* serial = udev_device_get_sysattr_value(&device, "serial");
    // An empty serial falls back to the sysname, just as a missing one does.
    const char* instance = serial && *serial ? serial : udev_device_get_sysname(&device);

    char prefix[sizeof "USB\\VID_xxxx&PID_xxxx\\"];
    // %04X pads to four upper-case digits, so vendor 0x4d8 gives "VID_04D8". The buffer is sized
    // for the widest result plus its terminator.
    std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_%04X\\", unsigned{*vendor},
                  unsigned{*product});
    // A usb_device's own name is its socket's port path ("1-2.3").
    const char* port = udev_device_get_sysname(&device);
    return InstanceEntry{true, std::string(prefix) + (instance ? instance : ""), port ? port : ""};
}

}  // namespace

std::optional<std::vector<InstanceEntry>> UdevDeviceInstances::list() {
    const auto events = monitor.Count();
    // A nullopt count (no udev daemon) never matches, so each call then reads the list afresh.
    if (events && events == listedAt) return kept;
    // Cleared before the walk, so a failed walk leaves no stale count for the next call to match.
    listedAt.reset();
    std::vector<InstanceEntry> entries;
    const bool listed = ForEachUdevDevice("usb", [&entries](udev_device& device) {
        const char* type = udev_device_get_devtype(&device);
        if (type && std::strcmp(type, "usb_device") == 0) entries.push_back(EntryFor(device));
    });
    if (!listed) return std::nullopt;
    kept = entries;
    listedAt = events;
    return entries;
}

}  // namespace orv::platform
