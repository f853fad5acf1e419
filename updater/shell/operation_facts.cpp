/*
 * Gathers the facts that a journal entry records about an operation. FirmwareFactsOf describes the
 * loaded firmware image: its file name, plus its size, SHA-256 hash and header fields once the
 * image holds data. OperationDevice names the device either from a serial request or, in USB mode,
 * by looking up a present device of the kind that CensusKind picks from the census. HeaderFields
 * flattens the parsed header into one "name=value; ..." text.
 */
#include "updater/shell/operation_facts.h"

#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "journal/device_facts.h"
#include "protocol/load_rom.h"
#include "protocol/rom_file_bytes.h"
#include "protocol/rom_header.h"
#include "protocol/sha256.h"

namespace orv::updater {

namespace {

// "%0*x" zero-pads to the given digit count in lower case: Hex(0x1AB, 4) gives "0x01ab". With 8
// digits, the 11 characters this needs fit in the buffer.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string HeaderFields(const RomHeader& h) {
    const auto& t = h.compileTime;
    char compiled[64];
    // The first three parts are printed without padding and the last three with two digits each.
    std::snprintf(compiled, sizeof compiled, "%d-%d-%d %02d:%02d:%02d", t[0], t[1], t[2], t[3], t[4], t[5]);
    const std::pair<const char*, std::string> fields[] = {
        {"productModel", std::to_string(h.productModel)},
        {"usbVid", Hex(h.usbVid, 4)},
        {"usbPid", Hex(h.usbPid, 4)},
        {"flashStart", Hex(h.flashStart, 8)},
        {"flashLength", std::to_string(h.flashLength)},
        {"flashPageLength", std::to_string(h.flashPageLength)},
        {"appStart", Hex(h.appStart, 8)},
        {"appLength", std::to_string(h.appLength)},
        {"productType", std::to_string(h.productType)},
        {"productSeries", std::to_string(h.productSeries)},
        {"productInterface", std::to_string(h.productInterface)},
        {"compileTime", compiled},
    };
    std::string text;
    // The separator goes only between pairs, so two fields give "a=1; b=2" with no trailing "; ".
    for (const auto& [name, value] : fields) text += (text.empty() ? "" : "; ") + std::string(name) + "=" + value;
    return text;
}

}  // namespace

std::optional<journal::FirmwareFacts> FirmwareFactsOf(const RomImage& rom, const std::string& romPath) {
    // When no file has been chosen, either as an empty path or as the placeholder, the entry
    // carries no firmware facts at all.
    if (romPath.empty() || romPath == kRomPathPlaceholder) return std::nullopt;
    journal::FirmwareFacts facts;
    // Only the file name is kept, not its directory.
    facts.fileName = std::filesystem::path(romPath).filename().string();
    // A zero data length still gives facts, but with the file name alone and no size, hash or
    // header.
    if (rom.dataLength == 0) return facts;  // not loaded, or refused
    // Size and hash are taken over the bytes RomFileBytes rebuilds from the image, not over the
    // file on disk.
    const std::vector<std::uint8_t> file = RomFileBytes(rom);
    facts.size = file.size();
    facts.sha256 = Sha256Hex(file);
    // Header fields are added only when the header version equals the marker, so other headers
    // leave the field empty.
    if (const RomHeader header = ParseRomHeader(rom.header); header.headerVersion == kRomHeaderMarker)
        facts.header = HeaderFields(header);
    return facts;
}

DeviceKind CensusKind(const DeviceCensus& c) {
    // The order of the table is the priority: with download 0, device 0 and Vesper Deck 2, the
    // result is VesperDeck. The alternate device count also maps to Device.
    const std::pair<std::uint16_t, DeviceKind> kinds[] = {
        {c.downloadCount, DeviceKind::Download},    {c.deviceCount, DeviceKind::Device},
        {c.vesperDeckCount, DeviceKind::VesperDeck}, {c.deviceAltCount, DeviceKind::Device},
        {c.capTouchCount, DeviceKind::CapTouch},     {c.ledStripCount, DeviceKind::LedStrip},
    };
    for (const auto& [count, kind] : kinds)
        if (count != 0) return kind;
    // Reached only when every count is zero.
    return DeviceKind::Unknown;
}

journal::DeviceFacts OperationDevice(const engine::flash::FlashRequest& request,
                                     platform::DeviceInstances& instances, const DeviceCensus& census,
                                     std::uint16_t vendor) {
    // A serial request names the port with its device path as the instance, for example "COM3
    // (/dev/ttyUSB2)", and the census is not consulted.
    if (request.serial)
        return {std::string(KindName(DeviceKind::Download)), "",
                request.serial->portName + " (" + request.serial->path + ")"};
    return journal::FindDevice(instances, CensusKind(census), vendor, std::nullopt);
}

}  // namespace orv::updater
