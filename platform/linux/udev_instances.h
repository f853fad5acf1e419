// Instance identifiers of the present USB devices, read through udev.
#pragma once

#include <cstdint>

#include "platform/instances.h"
#include "platform/linux/udev_scan.h"

namespace orv::platform {

// Every USB device as "USB\VID_xxxx&PID_xxxx\<serial>", or with the port path
// (udev's sysname, such as "1-2.3") where the device has no serial number. The
// serial keeps the case the device reports. The list is read again only after a USB
// event, or every time where no udev daemon sends events.
class UdevDeviceInstances : public DeviceInstances {
public:
    std::optional<std::vector<InstanceEntry>> list() override;

private:
    UdevChangeMonitor monitor{"usb"};
    std::optional<std::uint64_t> listedAt;  // the event count of the kept list
    std::vector<InstanceEntry> kept;
};

}  // namespace orv::platform
