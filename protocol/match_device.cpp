#include "protocol/match_device.h"

#include "protocol/rom_header.h"

namespace orv {

namespace {

const char* const kCheckOk = "Check OK, please click \"OK\"...\r\n\r\n";
// The comma is U+FF0C FULLWIDTH COMMA, in UTF-8.
const char* const kNotMatched =
    "The USB VID PID is not matched\xEF\xBC\x8C"
    "Please select other firmware files...\r\n\r\n";

}  // namespace

MatchResult MatchDevice(const RomImage& rom, const ActiveIdentity& identity) {
    const RomHeader header = ParseRomHeader(rom.header);
    // Only a header load leaves the marker in header; anything else is a raw image.
    if (header.headerVersion != kRomHeaderMarker) return {true, std::nullopt};
    if (header.usbVid == identity.vendorId && header.usbPid == identity.productId) {
        return {true, RomMessage{kCheckOk, ":)", MessageIcon::Information}};
    }
    return {false, RomMessage{kNotMatched, ":(", MessageIcon::Warning}};
}

}  // namespace orv
