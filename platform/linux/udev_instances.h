// Instance identifiers of the present USB devices, read through udev.
#pragma once

#include "platform/instances.h"

namespace orv::platform {

// Every USB device as "USB\VID_xxxx&PID_xxxx\<serial>", or with the port path
// (udev's sysname, such as "1-2.3") where the device has no serial number. The
// serial keeps the case the device reports.
class UdevDeviceInstances : public DeviceInstances {
public:
    std::optional<std::vector<InstanceEntry>> list() override;
};

}  // namespace orv::platform
