// The dialog members that the framework exchanges with controls, with their start values.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace orv::utility {

struct DialogMembers {
    std::uint32_t delay = 50;  // 1094, milliseconds, 1..60000
    std::uint8_t red = 255;    // 1095
    std::uint8_t green = 255;  // 1096
    std::uint8_t blue = 255;   // 1097
    std::string customer;      // 1102, at most 128 characters
    std::string staff;         // 1103, at most 64 characters
    std::string password;      // 1104, at most 64 characters
    std::array<std::uint8_t, 5> zoneBrightness{};  // 1115..1119
    bool debug = false;          // 1058
    bool xSwap = false;          // 1125
    bool ySwap = false;          // 1126
    std::uint8_t mouseRightHold = 0;  // 1129
    std::uint8_t usbPoints = 0;       // 1132
    bool logOn = false;          // 1127
    std::string logPath;         // 1111
};

}  // namespace orv::utility
