// Virtual hidraw nodes under umockdev for a process run under umockdev-wrapper: each
// node is a USB device with one HID interface (a FakeHidraw) whose reports a device
// model answers, as the kernel would deliver them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/models/device_model.h"

// umockdev's GLib headers stay out of here: Qt's keywords clash with them.
struct _UMockdevTestbed;

namespace orv::test {

class VirtualHidrawBed {
public:
    VirtualHidrawBed();
    ~VirtualHidrawBed();
    VirtualHidrawBed(const VirtualHidrawBed&) = delete;
    VirtualHidrawBed& operator=(const VirtualHidrawBed&) = delete;

    // False when the process does not run under the umockdev preload.
    bool Usable() const;
    // Plugs in a device served by model; returns its node ("/dev/hidrawN"), or "" on failure.
    std::string Add(std::unique_ptr<sim::DeviceModel> model);
    std::size_t Count() const { return nodes.size(); }

private:
    struct Node;
    _UMockdevTestbed* bed;
    std::vector<std::unique_ptr<Node>> nodes;
};

}  // namespace orv::test
