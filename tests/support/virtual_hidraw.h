// Virtual hidraw nodes under umockdev for a process run under umockdev-wrapper: each
// node is a USB device with one HID interface (a FakeHidraw) whose reports a device
// model answers, as the kernel would deliver them; at once, or a given time later as a
// USB device answers on its interrupt endpoint. Child processes started with this
// process's environment see the same nodes.
#pragma once

#include <chrono>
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
    // Plugs in a device served by model, whose answers come late after each report
    // written; returns its node ("/dev/hidrawN"), or "" on failure.
    std::string Add(std::unique_ptr<sim::DeviceModel> model, std::chrono::microseconds late = {});
    std::size_t Count() const { return nodes.size(); }

private:
    struct Node;
    class Courier;
    _UMockdevTestbed* bed;
    std::vector<std::unique_ptr<Node>> nodes;
    std::unique_ptr<Courier> courier;  // made with the first late node; goes before the nodes
};

}  // namespace orv::test
