// The floor of each download path: a bare client that opens the same socket, node or
// pseudo-terminal as the program and, per package, writes one frame, polls and reads
// one reply, with no dialog, window or link layers in between.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "protocol/dfu_frame.h"

namespace orv::bench {

using Instant = std::chrono::steady_clock::time_point;

// One open channel to a download-mode device.
class FrameWire {
public:
    virtual ~FrameWire() = default;
    // Writes one frame and reads one reply frame; false on failure or after 2 s.
    virtual bool Exchange(const DfuFrame& out, DfuFrame& in) = 0;
};

// The first interface orvane-devsim lists on socketPath, opened for reading and writing.
std::unique_ptr<FrameWire> OpenSocketWire(const std::string& socketPath);
// A hidraw node (under umockdev or the kernel's).
std::unique_ptr<FrameWire> OpenHidrawWire(const std::string& node);
// A serial port at 115,200 baud, raw.
std::unique_ptr<FrameWire> OpenSerialWire(const std::string& port);

// READY, start, every data package of an image of dataLength bytes, stop. Returns the
// time each data package's reply arrived; empty when the device refused a step.
std::vector<Instant> BareDownload(FrameWire& wire, std::uint32_t dataLength);

}  // namespace orv::bench
