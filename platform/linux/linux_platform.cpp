/*
 * Builds the Linux platform from HostPlatform's machine services plus the hidraw HID backend and
 * the udev device instances.
 */
#include "platform/linux/linux_platform.h"

#include "platform/linux/hidraw_backend.h"
#include "platform/linux/udev_instances.h"

namespace orv::platform {

namespace {

class LinuxPlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;
    HidBackend& hid() override { return hidBackend; }
    DeviceInstances& instances() override { return deviceInstances; }

private:
    HidrawBackend hidBackend;
    UdevDeviceInstances deviceInstances;
};

}  // namespace

// The platform keeps a reference to own, so own must outlive it.
std::unique_ptr<Platform> makeLinuxPlatform(ModuleResources& own) { return std::make_unique<LinuxPlatform>(own); }

}  // namespace orv::platform
