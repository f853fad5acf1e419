// Orvane Utility's process-wide device state, owned by the dialog.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "access/roles.h"
#include "engine/utility/controller.h"

namespace orv::utility {

using access::OperatorRole;

struct DeviceState {
    std::uint8_t deviceKind = kTouchController;
    std::uint8_t frameAddress = 0;
    std::uint8_t replyAddress = 0;
    std::uint8_t stripSelection = 0;  // 0 All, 1 left, 2 right, 3 bottom
    std::uint8_t boardSelection = 0;  // 0 All, 1 "0x1100"
    std::array<std::uint8_t, 8> adapterAddress{};
    std::uint8_t adapterAddressValid = 0;
    OperatorRole operatorRole = 0;

    // LED bench state reset at start-up.
    std::uint8_t singleColourStep = 0;
    // Read by the chase worker; atomic so that a clear from the dialog's thread needs
    // no lock (the worker looks at it under the frame port's lock before each step).
    std::atomic<std::uint32_t> chaseRunning = 0;
    std::uint32_t chaseDelay = 0;
    std::array<std::uint8_t, 3> currentColour{};  // red, green, blue
    std::uint8_t pwmPercent = 100;
    std::uint8_t driveMode = 0;
};

}  // namespace orv::utility
