// HidLink: the one open HID connection of a program. Moves one 64-byte report at a
// time with a caller's time-out; the first failed transfer tears it down completely.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/hid.h"
#include "protocol/frame.h"

namespace orv {

// The two programs differ in small ways: the updater opens an extra read-write
// handle for its writes, primes its receive buffer with the start byte and reads
// reports of the device's own input length (64 or 32).
enum class LinkFlavor { Utility, Updater };

// What the link moved and how its transfers ended, read by the journal around an
// operation.
struct LinkTally {
    std::uint64_t bytesMoved = 0;  // report bytes written, sent by request and read
    std::uint64_t replies = 0;     // reads that brought a report
    std::uint64_t failures = 0;    // failed transfers (each closed the link)
    platform::HidStatus lastFailure = platform::HidStatus::Ok;
};

class HidLink {
public:
    HidLink(platform::HidBackend& backend, LinkFlavor flavor);
    ~HidLink();

    HidLink(const HidLink&) = delete;
    HidLink& operator=(const HidLink&) = delete;

    // Makes the link the interface that discovery has taken: closes the old handles and
    // opens new ones (Open). When the link already holds that path, taken under the same
    // census generation (the interface was not replaced since), it keeps its handles if
    // the platform can drop the input reports queued on them, as fresh handles have none.
    void Take(const std::string& path, const platform::HidCaps& caps, std::uint64_t generation);

    // Opens the write, (updater: read-write) and read handles on path and sets connected.
    // A handle that cannot be opened leaves its slot empty; the first transfer that
    // needs it fails.
    void Open(const std::string& path);

    bool WriteReport(std::chrono::milliseconds timeout, std::span<const std::uint8_t, 64> frame);
    // The destination always receives the receive buffer's 64 bytes: after a failure,
    // those of the last successful read.
    bool ReadReport(std::chrono::milliseconds timeout, std::span<std::uint8_t, 64> dest);
    // The synchronous set-output-report request, through the write handle. Its result
    // is not used and a refusal leaves the link as it is: the report is written with
    // WriteReport right after, which decides whether the link stays up. A report the
    // device took counts as moved.
    void SendOutputReport(std::span<const std::uint8_t> report);

    void CloseAll();
    std::uint8_t IsConnected() const { return connected; }
    // Discovery clears the flag at the start of every search and sets it on a take.
    void SetConnected(std::uint8_t value) { connected = value; }

    const platform::HidCaps& Caps() const { return caps; }
    const Frame& TxBuffer() const { return txBuffer; }
    const LinkTally& Tally() const { return tally; }
    const Frame& RxBuffer() const { return rxBuffer; }
    // Start-up defaults: clear the buffers (the handle slots are closed by CloseAll).
    void ClearBuffers();

private:
    bool Fail(platform::HidStatus why);
    bool Holds(const std::string& path, std::uint64_t generation) const;

    platform::HidBackend& backend;
    LinkFlavor flavor;
    std::unique_ptr<platform::HidHandle> writeHandle;
    std::unique_ptr<platform::HidHandle> readHandle;
    std::unique_ptr<platform::HidHandle> readWriteHandle;  // updater only
    platform::HidCaps caps{};
    std::string openPath;  // what the handles are open on, with its census generation
    std::uint64_t openGeneration = 0;
    Frame txBuffer{};
    Frame rxBuffer{};
    std::uint8_t connected = 0;
    LinkTally tally;
};

}  // namespace orv
