/*
 * Turns a 1,024-byte firmware header into a RomHeader by reading fields at fixed little-endian
 * offsets. RomInfoText then prints those fields into the information text. It runs the same
 * snprintf call twice: once to measure the text, once to write it.
 */
#include "protocol/rom_header.h"

#include <cstdio>

namespace orv {

namespace {

std::uint16_t Le16(std::span<const std::uint8_t, kRomHeaderSize> b, std::size_t at) {
    // For example, bytes 34 12 read as 0x1234.
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t Le32(std::span<const std::uint8_t, kRomHeaderSize> b, std::size_t at) {
    std::uint32_t v = 0;
    // The loop walks from the highest byte down, so bytes 01 02 03 04 read as 0x04030201.
    for (std::size_t i = 4; i-- > 0;) v = v << 8 | b[at + i];
    return v;
}

// The arguments in RomInfoText must match these conversions in order. Product model is printed
// after series, although it lies earlier in the header.
constexpr const char* kInfoFormat =
    "Firmware Info:\r\n\r\n"
    "Firmware USB_VID: 0x%04X\r\n"
    "Firmware USB_PID: 0x%04X\r\n"
    "Firmware Ver: 0x%04x\r\n"
    "Compile time: %02d-%02d-%02d %02d:%02d:%02d\r\n\r\n"
    "Prodcut Type: 0x%02X\r\n"
    "Prodcut Series: 0x%02X\r\n"
    "Prodcut Model: 0x%02X\r\n"
    "Prodcut Interface: 0x%02X\r\n\r\n"
    "MCU FLASH Start: 0x%08x\r\n"
    "MCU FLASH Length: 0x%08x\r\n"
    "MCU FLASH Page Length: 0x%08x\r\n"
    "MCU APP Start: 0x%08x\r\n"
    "MCU APP Length: 0x%08x\r\n";

}  // namespace

RomHeader ParseRomHeader(std::span<const std::uint8_t, kRomHeaderSize> bytes) {
    namespace at = rom_offset;
    RomHeader h;
    h.headerVersion = Le16(bytes, at::headerVersion);
    h.headerLength = Le16(bytes, at::headerLength);
    h.productModel = Le32(bytes, at::productModel);
    h.usbPid = Le16(bytes, at::usbPid);
    h.usbVid = Le16(bytes, at::usbVid);
    h.flashStart = Le32(bytes, at::flashStart);
    h.flashLength = Le32(bytes, at::flashLength);
    h.flashPageLength = Le32(bytes, at::flashPageLength);
    h.appStart = Le32(bytes, at::appStart);
    h.appLength = Le32(bytes, at::appLength);
    h.productType = Le32(bytes, at::productType);
    h.productSeries = Le32(bytes, at::productSeries);
    h.productInterface = Le32(bytes, at::productInterface);
    // The six values take offsets 264 to 287, four bytes each, and are read as signed.
    for (std::size_t i = 0; i < h.compileTime.size(); ++i) {
        h.compileTime[i] = static_cast<std::int32_t>(Le32(bytes, at::compileTime + 4 * i));
    }
    // The two checksum bytes are only copied here, not compared with anything.
    h.headerChecksum = bytes[at::headerChecksum];
    h.bodyChecksum = bytes[at::bodyChecksum];
    return h;
}

std::string RomInfoText(const RomHeader& h) {
    const auto& t = h.compileTime;
    // One lambda holds the arguments, so the measuring call and the writing call cannot differ.
    auto format = [&](char* out, std::size_t size) {
        return std::snprintf(out, size, kInfoFormat, unsigned{h.usbVid}, unsigned{h.usbPid},
                             unsigned{h.headerVersion}, int{t[0]}, int{t[1]}, int{t[2]}, int{t[3]},
                             int{t[4]}, int{t[5]}, unsigned{h.productType},
                             unsigned{h.productSeries}, unsigned{h.productModel},
                             unsigned{h.productInterface}, unsigned{h.flashStart},
                             unsigned{h.flashLength}, unsigned{h.flashPageLength},
                             unsigned{h.appStart}, unsigned{h.appLength});
    };
    // snprintf with a null buffer returns the length without the NUL. The string gets that size,
    // and the write gets one more byte for the NUL that std::string keeps after its last
    // character.
    std::string text(static_cast<std::size_t>(format(nullptr, 0)), '\0');
    format(text.data(), text.size() + 1);
    return text;
}

}  // namespace orv
