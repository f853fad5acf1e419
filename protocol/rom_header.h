// The 1,024-byte header that marks a firmware header file, and its information text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/rom_image.h"

namespace orv {

// headerVersion value that makes a file a header file.
constexpr std::uint16_t kRomHeaderMarker = 0x0200;

// Byte offsets of the fields the loader reads; little-endian throughout.
namespace rom_offset {
constexpr std::size_t headerVersion = 68;
constexpr std::size_t headerLength = 70;
constexpr std::size_t productModel = 72;
constexpr std::size_t usbPid = 80;
constexpr std::size_t usbVid = 82;
constexpr std::size_t flashStart = 96;
constexpr std::size_t flashLength = 104;
constexpr std::size_t flashPageLength = 108;
constexpr std::size_t appStart = 124;
constexpr std::size_t appLength = 132;
constexpr std::size_t productType = 168;
constexpr std::size_t productSeries = 172;
constexpr std::size_t productInterface = 180;
constexpr std::size_t compileTime = 264;  // six signed 32-bit values
constexpr std::size_t headerChecksum = 1022;
constexpr std::size_t bodyChecksum = 1023;
}  // namespace rom_offset

struct RomHeader {
    std::uint16_t headerVersion = 0;
    std::uint16_t headerLength = 0;
    std::uint32_t productModel = 0;
    std::uint16_t usbPid = 0;
    std::uint16_t usbVid = 0;
    std::uint32_t flashStart = 0;
    std::uint32_t flashLength = 0;
    std::uint32_t flashPageLength = 0;
    std::uint32_t appStart = 0;
    std::uint32_t appLength = 0;
    std::uint32_t productType = 0;
    std::uint32_t productSeries = 0;
    std::uint32_t productInterface = 0;
    std::array<std::int32_t, 6> compileTime{};  // three date values, hour, minute, second
    std::uint8_t headerChecksum = 0;
    std::uint8_t bodyChecksum = 0;
};

RomHeader ParseRomHeader(std::span<const std::uint8_t, kRomHeaderSize> bytes);

// The text shown after a header file loaded, lines ended by "\r\n".
std::string RomInfoText(const RomHeader& header);

}  // namespace orv
