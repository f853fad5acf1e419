/*
 * Keeps one HID interface open as a write handle, a read handle and, for the updater, a read-write
 * handle, and moves 64-byte frames through them. Take either keeps the current handles or reopens
 * them through CloseAll and Open. WriteReport and ReadReport then copy through the fixed transmit
 * and receive buffers, trimmed to the device's report lengths. Any failed transfer goes through
 * Fail, which counts it, closes every handle and clears connected, so every later transfer returns
 * false until the next Take.
 */
#include "link/hid_link.h"

#include <algorithm>

namespace orv {

using platform::HidAccess;
using platform::HidStatus;

HidLink::HidLink(platform::HidBackend& backend_, LinkFlavor flavor_)
    : backend(backend_), flavor(flavor_) {}

HidLink::~HidLink() = default;

void HidLink::Take(const std::string& path, const platform::HidCaps& newCaps, std::uint64_t generation) {
    // Caps are replaced even when the handles are kept, so the report lengths always follow the
    // latest take.
    caps = newCaps;
    // The read-write handle's queue is never read, so only the read handle's matters.
    if (Holds(path, generation) && readHandle->discardInput()) {
        connected = 1;
        return;
    }
    // CloseAll clears openPath and openGeneration, so both are set only after Open. A generation
    // of 0 never matches in Holds, so a take under generation 0 always reopens.
    CloseAll();
    Open(path);
    openPath = path;
    openGeneration = generation;
}

bool HidLink::Holds(const std::string& path, std::uint64_t generation) const {
    const bool complete = writeHandle && readHandle && (flavor == LinkFlavor::Utility || readWriteHandle);
    return complete && generation != 0 && openGeneration == generation && openPath == path;
}

void HidLink::Open(const std::string& path) {
    writeHandle = backend.open(path, HidAccess::Write);
    if (flavor == LinkFlavor::Updater) readWriteHandle = backend.open(path, HidAccess::ReadWrite);
    readHandle = backend.open(path, HidAccess::Read);
    connected = 1;
}

bool HidLink::Fail(HidStatus why) {
    ++tally.failures;
    tally.lastFailure = why;
    CloseAll();
    connected = 0;
    return false;
}

bool HidLink::WriteReport(std::chrono::milliseconds timeout,
                          std::span<const std::uint8_t, 64> frame) {
    if (!connected) return false;
    // The updater writes through its read-write handle, the utility through its write handle.
    platform::HidHandle* handle =
        flavor == LinkFlavor::Updater ? readWriteHandle.get() : writeHandle.get();
    if (!handle) return Fail(HidStatus::Failed);
    std::copy(frame.begin(), frame.end(), txBuffer.begin());
    // The frame is trimmed to the output length: a device with 32-byte output reports gets only
    // the first 32 bytes of the 64-byte frame.
    const std::size_t length = std::min<std::size_t>(caps.outputReportByteLength, txBuffer.size());
    if (const HidStatus status = handle->write(std::span(txBuffer.data(), length), timeout); status != HidStatus::Ok)
        return Fail(status);
    tally.bytesMoved += length;
    return true;
}

bool HidLink::ReadReport(std::chrono::milliseconds timeout, std::span<std::uint8_t, 64> dest) {
    bool ok = false;
    if (connected) {
        if (!readHandle) {
            Fail(HidStatus::Failed);
        } else {
            // The utility always reads the full 64 bytes, whatever the device's input length.
            std::size_t length = rxBuffer.size();
            if (flavor == LinkFlavor::Updater) {
                rxBuffer[0] = 5;
                length = std::min<std::size_t>(caps.inputReportByteLength, rxBuffer.size());
            }
            std::size_t got = 0;
            // Read into a scratch frame so a failed read leaves the last good bytes.
            Frame incoming = rxBuffer;
            const HidStatus status = readHandle->read(std::span(incoming.data(), length), timeout, got);
            if (status == HidStatus::Ok) {
                rxBuffer = incoming;
                ok = true;
                tally.bytesMoved += got;
                ++tally.replies;
            } else {
                Fail(status);
            }
        }
    }
    // The copy happens on every path, including a disconnected link, so the caller always receives
    // 64 bytes.
    std::copy(rxBuffer.begin(), rxBuffer.end(), dest.begin());
    return ok;
}

void HidLink::SendOutputReport(std::span<const std::uint8_t> report) {
    if (connected && writeHandle && writeHandle->sendOutputReport(report) == HidStatus::Ok)
        tally.bytesMoved += report.size();
}

void HidLink::CloseAll() {
    // Closing order: read, write, then read-write.
    readHandle.reset();
    writeHandle.reset();
    readWriteHandle.reset();
    openPath.clear();
    openGeneration = 0;
}

void HidLink::ClearBuffers() {
    txBuffer.fill(0);
    rxBuffer.fill(0);
}

}  // namespace orv
