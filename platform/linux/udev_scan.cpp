#include "platform/linux/udev_scan.h"

#include <libudev.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace orv::platform {

namespace {

struct UdevUnref {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevUnref>;

}  // namespace

bool ForEachUdevDevice(const char* subsystem, const std::function<void(udev_device&)>& visit) {
    UdevPtr<udev> context(udev_new());
    if (!context) return false;
    UdevPtr<udev_enumerate> enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), subsystem) < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0)
        return false;

    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get())) {
        // A device that vanished since the scan is simply not listed.
        UdevPtr<udev_device> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (device) visit(*device);
    }
    return true;
}

std::string UsbPortPath(const char* subsystem, const std::string& sysname) {
    UdevPtr<udev> context(udev_new());
    if (!context) return {};
    UdevPtr<udev_device> device(udev_device_new_from_subsystem_sysname(context.get(), subsystem, sysname.c_str()));
    // The parent belongs to the device and is released with it.
    udev_device* usb = device ? udev_device_get_parent_with_subsystem_devtype(device.get(), "usb", "usb_device")
                              : nullptr;
    const char* name = usb ? udev_device_get_sysname(usb) : nullptr;
    return name ? name : "";
}

void UdevChangeMonitor::Listen() {
    listening = true;
    // Events come only from a running udev daemon (or the test bed that stands in for
    // one); without it a monitor would stay silent while devices come and go.
    if (::access("/run/udev/control", F_OK) != 0 && !std::getenv("UMOCKDEV_DIR")) return;
    context = udev_new();
    if (context) monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor && (udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem, nullptr) < 0 ||
                    udev_monitor_enable_receiving(monitor) < 0))
        monitor = udev_monitor_unref(monitor);
}

UdevChangeMonitor::~UdevChangeMonitor() {
    if (monitor) udev_monitor_unref(monitor);
    if (context) udev_unref(context);
}

std::optional<std::uint64_t> UdevChangeMonitor::Count() {
    if (!listening) Listen();
    if (!monitor) return std::nullopt;
    // The monitor's socket does not block: take every event that is waiting.
    while (udev_device* event = udev_monitor_receive_device(monitor)) {
        udev_device_unref(event);
        ++events;
    }
    return events;
}

}  // namespace orv::platform
