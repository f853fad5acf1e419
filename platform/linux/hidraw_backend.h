// HID access through the kernel's hidraw nodes: udev lists /dev/hidrawN, reports
// move with write() and read() bounded by poll(). A udev monitor counts the hidraw
// nodes' events, so a census of an unchanged bus lists nothing again.
#pragma once

#include <cstdint>

#include "platform/hid.h"
#include "platform/linux/udev_scan.h"

namespace orv::platform {

class HidrawBackend : public HidBackend {
public:
    // Device node paths in node-number order (hidraw2 before hidraw10); a node whose
    // descriptor has several top-level collections is listed once for each, in
    // descriptor order ("/dev/hidraw3#1", "/dev/hidraw3#2", see hidraw_collection.h).
    std::optional<std::vector<std::string>> listInterfaces() override;
    std::unique_ptr<HidHandle> open(const std::string& path, HidAccess access,
                                    OpenFailure* why = nullptr) override;
    // The hidraw events seen so far; nullopt without a udev daemon to send them.
    std::optional<std::uint64_t> changeCount() override;
    // From the hidraw node's USB device in sysfs; the collections of a node share it.
    std::string portPath(const std::string& path) override;

private:
    UdevChangeMonitor monitor{"hidraw"};
};

}  // namespace orv::platform
