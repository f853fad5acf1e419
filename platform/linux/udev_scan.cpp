#include "platform/linux/udev_scan.h"

#include <libudev.h>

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

}  // namespace orv::platform
