// The family's 8-bit additive checksum: 0xAA plus every byte, modulo 256.
#pragma once

#include <cstdint>
#include <span>

namespace orv {

constexpr std::uint8_t Checksum8(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0xAA;
    for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    return sum;
}

// The byte count is unsigned 16-bit, as on the wire and in the firmware files.
constexpr std::uint8_t Checksum8(const std::uint8_t* bytes, std::uint16_t count) {
    return Checksum8(std::span<const std::uint8_t>(bytes, count));
}

}  // namespace orv
