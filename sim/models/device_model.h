// A virtual device: its USB identity and report shape, and what it answers to each
// output report. Models are pure state machines; the DeviceBus delivers their
// replies with the faults a test or the operator asks for.
#pragma once

#include <cstdint>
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

}  // namespace orv::sim
