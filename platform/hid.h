// HID access as the device link needs it: list the present interfaces, open one,
// query its identity and capabilities, move one report at a time with a time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::platform {

enum class HidStatus {
    Ok,
    Timeout,       // nothing moved within the time-out
    Disconnected,  // the device went away (unplug)
    Failed,        // any other failure of the call
};

enum class HidAccess {
    Query,      // identity and capability queries only
    Read,
    Write,
    ReadWrite,
};

enum class OpenFailure {
    None,
    NotFound,
    PermissionDenied,
    Other,
};

struct HidIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

// Top-level capabilities. Both report lengths count the report identifier byte,
// whether or not the device numbers its reports.
struct HidCaps {
    std::uint16_t usage = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t inputReportByteLength = 0;
    std::uint16_t outputReportByteLength = 0;

    bool operator==(const HidCaps&) const = default;
};

// One open handle on a HID interface.
class HidHandle {
public:
    virtual ~HidHandle() = default;

    virtual std::optional<HidIdentity> attributes() = 0;
    virtual std::optional<HidCaps> capabilities() = 0;

    // Writes one report; report[0] sits where the platform puts the report identifier.
    virtual HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) = 0;

    // Reads one input report into dest; on Ok, length holds the bytes received
    // (at most dest.size(); a longer report is cut).
    virtual HidStatus read(std::span<std::uint8_t> dest, std::chrono::milliseconds timeout,
                           std::size_t& length) = 0;

    // Synchronous set-output-report request.
    virtual HidStatus sendOutputReport(std::span<const std::uint8_t> report) = 0;

    // Drops the input reports waiting on this handle, so that it reads like a handle
    // opened now; false when the platform cannot be sure none is left on the way (the
    // caller then opens a fresh handle).
    virtual bool discardInput();
};

inline bool HidHandle::discardInput() {
    std::uint8_t scratch[64];  // longer reports are cut, which is all a drop needs
    std::size_t length = 0;
    // Until nothing is waiting; the bound only keeps a device that never stops
    // sending from holding the caller here.
    for (int left = 4096; left > 0; --left) {
        const HidStatus status = read(scratch, std::chrono::milliseconds(0), length);
        // Nothing left is the one good end; a handle whose device went is not kept.
        if (status != HidStatus::Ok) return status == HidStatus::Timeout;
    }
    return true;
}

class HidBackend {
public:
    virtual ~HidBackend() = default;

    // Paths of the present HID interfaces in the platform's order; nullopt when the
    // list cannot be obtained.
    virtual std::optional<std::vector<std::string>> listInterfaces() = 0;

    // Opens one interface; nullptr when it cannot be opened (why tells the reason).
    virtual std::unique_ptr<HidHandle> open(const std::string& path, HidAccess access,
                                            OpenFailure* why = nullptr) = 0;

    // A count that moves whenever an interface may have appeared, gone, been replaced
    // under the same path or changed its access rights; while it stands still, a
    // listing and every identity read from it are still true. nullopt when the
    // platform cannot tell: then only a fresh listing is.
    virtual std::optional<std::uint64_t> changeCount() { return std::nullopt; }

    // The USB socket a listed interface is plugged into, as the bus numbers it: bus,
    // then the port on each hub down to the device ("1-2.3"). It stays the same for
    // every replug into that socket and across a restart under other ids. Empty when
    // unknown: not a USB device, or gone.
    virtual std::string portPath(const std::string& /*path*/) { return {}; }
};

}  // namespace orv::platform
