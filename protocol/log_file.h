// The log file: the 4096 log bytes placed by LogFileOrder, then a 79-byte trailer.
// Also the decoding the diagnosis starts from: bit reversal and the inverse order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orv::utility {

inline constexpr std::size_t kLogSize = 4096;
inline constexpr std::size_t kLogTrailerSize = 79;
inline constexpr std::size_t kLogFileSize = kLogSize + kLogTrailerSize;
inline constexpr std::string_view kLogTrailerText = "Warning:This Log file only for Orvane From.Quillon";

using LogBuffer = std::array<std::uint8_t, kLogSize>;
using LogFileBytes = std::array<std::uint8_t, kLogFileSize>;

// The file position of log byte `position`. One fixed permutation of 0..4095, shared by
// the writer and the reader: position × 1597 + 1234, modulo 4096. The factor is odd, so
// every file position is taken exactly once.
constexpr std::size_t LogFileOrder(std::size_t position) {
    return (position * 1597 + 1234) % kLogSize;
}

// The controller sends every log byte with its bit order reversed (bit 0 <-> bit 7, ...).
constexpr std::uint8_t ReverseBits(std::uint8_t byte) {
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1u << bit)) reversed = static_cast<std::uint8_t>(reversed | (0x80u >> bit));
    return reversed;
}

// The whole log file for the captured bytes, each byte unchanged.
LogFileBytes EncodeLogFile(const LogBuffer& captured);

// The decoded log of a file's first 4096 bytes (a shorter file counts as zero-filled):
// every byte bit-reversed, then put back into log order.
LogBuffer DecodeLogFile(std::span<const std::uint8_t> file);

}  // namespace orv::utility
