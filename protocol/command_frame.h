// CommandFrame: Orvane Utility's 64-byte report to a controller. The addressed form is
// address, 'Q', 'L', command code, parameters, and the checksum of bytes 0-62 in byte 63.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "protocol/checksum8.h"
#include "protocol/frame.h"

namespace orv::utility {

inline constexpr std::uint8_t kMagicQ = 0x51;
inline constexpr std::uint8_t kMagicL = 0x4C;

inline constexpr std::uint8_t kTouchAddress = 0x76;      // frames to, and replies from, a touch controller
inline constexpr std::uint8_t kLedAddress = 0x62;        // frames to an LED controller
inline constexpr std::uint8_t kLedReplyAddress = 0x75;   // replies from an LED controller

// Parameter command codes.
inline constexpr std::uint8_t kReadDefaultParameters = 0x6E;
inline constexpr std::uint8_t kReadParameters = 0x6C;

// Clears frame and fills the addressed form with its checksum.
inline void BuildAddressedFrame(Frame& frame, std::uint8_t address, std::uint8_t code,
                                std::span<const std::uint8_t> parameters = {}) {
    frame.fill(0);
    frame[0] = address;
    frame[1] = kMagicQ;
    frame[2] = kMagicL;
    frame[3] = code;
    const std::size_t count = std::min<std::size_t>(parameters.size(), 59);
    std::copy_n(parameters.begin(), count, frame.begin() + 4);
    frame[63] = Checksum8(std::span<const std::uint8_t>(frame.data(), 63));
}

}  // namespace orv::utility
