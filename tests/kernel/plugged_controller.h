// A touch controller model behind a uhid device: the simulator's state machine
// answers the frames that reach it through the kernel.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/models/touch_controller.h"
#include "tests/kernel/report_descriptors.h"
#include "tests/kernel/uhid_device.h"

namespace orv::kerneltest {

class PluggedController {
public:
    PluggedController(std::uint16_t vendorId, std::uint16_t productId, Bytes descriptor = VendorCollection());

    UhidDevice& Device() { return device; }
    const std::string& Node() const { return node; }
    // The frames the model has received, as the kernel handed them over.
    std::vector<Bytes> Received();

private:
    std::mutex mutex;
    sim::TouchController model;
    UhidDevice device;
    std::string node;
};

// A device name no other device of the run has.
std::string FreshUniq();

// What a fresh controller of that identity answers to frame.
std::vector<Bytes> FreshReplies(std::uint16_t vendorId, std::uint16_t productId,
                                std::span<const std::uint8_t> frame);

}  // namespace orv::kerneltest
