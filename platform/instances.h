// Every present device's instance identifier, as the device lines show it:
// "USB\VID_xxxx&PID_xxxx\<instance>" for USB devices.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv::platform {

struct InstanceEntry {
    bool readable = true;  // false: the identifier of this device could not be read
    std::string id;
    // The USB socket of the device (as HidBackend::portPath tells it); empty when unknown.
    std::string portPath;
};

class DeviceInstances {
public:
    virtual ~DeviceInstances() = default;
    // nullopt when the platform refuses the device list.
    virtual std::optional<std::vector<InstanceEntry>> list() = 0;
};

}  // namespace orv::platform
