// The controllers' parameter blocks as they travel from frame byte 4 on: the touch
// controller's 22 bytes and the LED controller's five zone brightness bytes, with the
// item lists their combo boxes show.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "protocol/device_catalog.h"  // the baud list of the baud combos

namespace orv::utility {

struct TouchParameterBlock {
    static constexpr std::size_t kSize = 22;

    std::array<std::uint8_t, 4> preservedHead{};  // offsets 0-3, carried unchanged
    std::uint32_t inBaudRate = 0;
    std::uint8_t inProtocol = 0;
    std::uint8_t usbPoints = 0;
    std::uint8_t rotation = 0;
    std::uint8_t xSwap = 0;
    std::uint8_t ySwap = 0;
    std::uint8_t usbReportMode = 0;
    std::uint8_t mouseRightHold = 0;
    std::uint32_t comBaudRate = 0;
    std::uint8_t comProtocol = 0;
    std::uint8_t logOn = 0;
    std::uint8_t preservedTail = 0;  // offset 21, carried unchanged

    static TouchParameterBlock Decode(std::span<const std::uint8_t, kSize> bytes);
    void Encode(std::span<std::uint8_t, kSize> bytes) const;
    bool operator==(const TouchParameterBlock&) const = default;
};

struct ZoneBrightnessBlock {
    static constexpr std::size_t kSize = 5;

    std::uint8_t leftTop = 0;
    std::uint8_t leftBottom = 0;
    std::uint8_t rightTop = 0;
    std::uint8_t rightBottom = 0;
    std::uint8_t middleBottom = 0;

    static ZoneBrightnessBlock Decode(std::span<const std::uint8_t, kSize> bytes);
    void Encode(std::span<std::uint8_t, kSize> bytes) const;
    bool operator==(const ZoneBrightnessBlock&) const = default;
};

// How many items the report mode, rotation and protocol lists hold: an index field's
// value has an item below these.
inline constexpr int kReportModeItems = 5;
inline constexpr int kRotationItems = 4;
inline constexpr int kProtocolItems = 6;


}  // namespace orv::utility
