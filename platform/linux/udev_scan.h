// The udev device lists that the hidraw backend and the instance list walk.
#pragma once

#include <functional>

struct udev_device;

namespace orv::platform {

// Calls visit for every device of the subsystem, in udev's enumeration order.
// False when udev refuses the list.
bool ForEachUdevDevice(const char* subsystem, const std::function<void(udev_device&)>& visit);

}  // namespace orv::platform
