// The udev device lists that the hidraw backend and the instance list walk.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct udev;
struct udev_device;
struct udev_monitor;

namespace orv::platform {

// Calls visit for every device of the subsystem, in udev's enumeration order.
// False when udev refuses the list.
bool ForEachUdevDevice(const char* subsystem, const std::function<void(udev_device&)>& visit);

// The sysfs name of the USB device above a device of the subsystem ("1-2.3"), which
// is its port path; empty when there is none.
std::string UsbPortPath(const char* subsystem, const std::string& sysname);

// Counts the udev events of one subsystem, so that a list read from udev can be kept
// while the count stands still.
class UdevChangeMonitor {
public:
    // The monitor starts listening at the first Count(), so that events of a bus being
    // set up pile up nowhere before anyone asks.
    explicit UdevChangeMonitor(const char* subsystem) : subsystem(subsystem) {}
    ~UdevChangeMonitor();
    UdevChangeMonitor(const UdevChangeMonitor&) = delete;
    UdevChangeMonitor& operator=(const UdevChangeMonitor&) = delete;

    // The events seen so far; nullopt without a udev daemon to send them.
    std::optional<std::uint64_t> Count();

private:
    void Listen();

    const char* subsystem;
    bool listening = false;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    std::uint64_t events = 0;
};

}  // namespace orv::platform
