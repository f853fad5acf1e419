// A virtual device: its USB identity and report shape, and what it answers to each
// output report. Models are pure state machines; the DeviceBus delivers their
// replies with the faults a test or the operator asks for.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::sim {

using Report = std::vector<std::uint8_t>;

struct DeviceIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Report lengths as the programs count them: including the report id byte.
    std::uint16_t inputReportByteLength = 64;
    std::uint16_t outputReportByteLength = 64;
    std::uint16_t usagePage = 0xFF00;
    std::uint16_t usage = 1;
    std::string serial;  // instance part of "USB\VID_xxxx&PID_xxxx\<serial>"
    std::string name;    // shown in the simulator's listing and window
};

class DeviceModel {
public:
    virtual ~DeviceModel() = default;
    virtual const DeviceIdentity& identity() const = 0;
    // One output report (byte 0 is the report id position); returns the input
    // reports the device sends back, in order (often none or one).
    virtual std::vector<Report> onOutputReport(std::span<const std::uint8_t> report) = 0;
    // The synchronous set-output-report request; by default treated like a write.
    virtual std::vector<Report> onSetOutputReport(std::span<const std::uint8_t> report) {
        return onOutputReport(report);
    }
};

// A device that leaves the bus by its own script (a recorded unplug played back): once
// the program has ended `afterReads` reads on it (0: at once, its replies unread), and
// comes back `returnsAfter` later (never when empty) as `returnsAs` (itself when null).
struct ScriptedLeave {
    int afterReads = 0;
    std::optional<std::chrono::milliseconds> returnsAfter;
    std::unique_ptr<DeviceModel> returnsAs;
};

// What a scripted device does besides replying, asked by the bus after each request.
struct Aftermath {
    std::chrono::milliseconds replyDelay{0};  // the replies become readable this late
    std::optional<ScriptedLeave> leave;
};

// Part of a device that sets its own pace and leaving (a recorded session played back).
class ScriptedDevice {
public:
    virtual ~ScriptedDevice() = default;
    // What follows the request just answered; asked once per request.
    virtual Aftermath TakeAftermath() = 0;
};

}  // namespace orv::sim
