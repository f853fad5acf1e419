// The Linux platform: hidraw and libudev for HID and device instances, the system
// clock and local time, the network interfaces' hardware addresses.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace orv::platform {

class SystemClock : public Clock {
public:
    std::chrono::milliseconds now() override;
    void sleep(std::chrono::milliseconds duration) override;
    LocalTime localTime() override;
};

class SystemNetwork : public Network {
public:
    std::optional<AdapterAddress> firstAdapterAddress() override;
};

std::unique_ptr<Platform> makeLinuxPlatform();

}  // namespace orv::platform
