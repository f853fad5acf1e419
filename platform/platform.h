// The platform services a program runs on, chosen in one place.
#pragma once

#include <memory>

#include "platform/clock.h"
#include "platform/hid.h"
#include "platform/instances.h"
#include "platform/network.h"

namespace orv::platform {

class Platform {
public:
    virtual ~Platform() = default;
    virtual HidBackend& hid() = 0;
    virtual DeviceInstances& instances() = 0;
    virtual Clock& clock() = 0;
    virtual Network& network() = 0;
};

// The system's platform: the simulator link when ORVANE_DEVSIM names a socket,
// otherwise hidraw and libudev.
std::unique_ptr<Platform> makeSystemPlatform();

}  // namespace orv::platform
