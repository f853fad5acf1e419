/*
 * Joins a simulated touch controller to a uhid device. Each output report the kernel delivers goes
 * to the model under a mutex, and the callback returns the model's replies. Received reads the
 * model's log under the same mutex.
 */
#include "tests/kernel/plugged_controller.h"

#include <atomic>

namespace orv::kerneltest {

std::string FreshUniq() {
    static std::atomic<int> next{0};
    // Pre-increment, so the first name is orv-kt-1; the atomic keeps names distinct when
    // controllers are built on several threads.
    return "orv-kt-" + std::to_string(++next);
}

PluggedController::PluggedController(std::uint16_t vendorId, std::uint16_t productId, Bytes descriptor)
    : model(vendorId, productId),
      device({FreshUniq(), vendorId, productId, std::move(descriptor)},
             [this](std::span<const std::uint8_t> output) {
                 // The device may call this while a test calls Received, so both take the same
                 // mutex.
                 std::lock_guard lock(mutex);
                 return model.onOutputReport(output);
             }) {
    // Node stays empty when the device failed, which each test checks before going on.
    if (device.ok()) node = device.WaitForNode();
}

std::vector<Bytes> PluggedController::Received() {
    std::lock_guard lock(mutex);
    return model.received();
}

std::vector<Bytes> FreshReplies(std::uint16_t vendorId, std::uint16_t productId,
                                std::span<const std::uint8_t> frame) {
    // A new model each time, so the reply never depends on frames the plugged model has seen.
    sim::TouchController fresh(vendorId, productId);
    return fresh.onOutputReport(frame);
}

}  // namespace orv::kerneltest
