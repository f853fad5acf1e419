#include "platform/linux/linux_platform.h"

#include "platform/linux/hidraw_backend.h"
#include "platform/linux/udev_instances.h"

namespace orv::platform {

namespace {

class LinuxPlatform : public Platform {
public:
    HidBackend& hid() override { return hidBackend; }
    DeviceInstances& instances() override { return deviceInstances; }
    Clock& clock() override { return systemClock; }
    Network& network() override { return systemNetwork; }

private:
    HidrawBackend hidBackend;
    UdevDeviceInstances deviceInstances;
    SystemClock systemClock;
    SystemNetwork systemNetwork;
};

}  // namespace

std::unique_ptr<Platform> makeLinuxPlatform() { return std::make_unique<LinuxPlatform>(); }

}  // namespace orv::platform
