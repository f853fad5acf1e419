// The controller an Orvane Utility operation talks to, as Connect took it: the link and
// its frame buffers, the controller's kind and its frame and reply addresses.
#pragma once

#include <cstdint>

#include "engine/utility/frame_port.h"
#include "link/hid_link.h"

namespace orv::utility {

enum DeviceKind : std::uint8_t { kTouchController = 0, kLedController = 1 };

struct Controller {
    HidLink& link;
    FramePort& frames;
    std::uint8_t kind = kTouchController;
    std::uint8_t frameAddress = 0;
    std::uint8_t replyAddress = 0;

    bool Touch() const { return kind == kTouchController; }
};

}  // namespace orv::utility
