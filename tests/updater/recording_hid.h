// An in-process platform whose HID backend notes the time-out of every write and
// read that reaches it, with the access of the handle it went through.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/inproc_platform.h"

namespace orv::test {

// One transfer as the handle saw it: the access the handle was opened with, true for a write and
// false for a read, and the time-out passed in. The defaulted == lets tests compare whole vectors
// with EXPECT_EQ.
struct HidTransfer {
    platform::HidAccess access;
    bool write;
    std::chrono::milliseconds timeout;

    bool operator==(const HidTransfer&) const = default;
};

// Overrides only the HID backend of the in-process platform. Listing and opening go to the
// simulated bus's backend, and every handle that opens is wrapped so its writes and reads are
// appended to transfers in call order, across all handles.
class RecordingHidPlatform : public sim::InProcessPlatform {
public:
    platform::HidBackend& hid() override { return recorder; }
    std::vector<HidTransfer> transfers;

private:
    // Records before forwarding, so an entry appears even when the inner write or read fails. The
    // other calls are forwarded, and sendOutputReport is not recorded.
    class Handle : public platform::HidHandle {
    public:
        Handle(std::unique_ptr<platform::HidHandle> inner_, platform::HidAccess access_,
               std::vector<HidTransfer>& transfers_)
            : inner(std::move(inner_)), access(access_), transfers(transfers_) {}
        std::optional<platform::HidIdentity> attributes() override { return inner->attributes(); }
        std::optional<platform::HidCaps> capabilities() override { return inner->capabilities(); }
        platform::HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) override {
            transfers.push_back({access, true, timeout});
            return inner->write(report, timeout);
        }
        platform::HidStatus read(std::span<std::uint8_t> dest, std::chrono::milliseconds timeout,
                                 std::size_t& length) override {
            transfers.push_back({access, false, timeout});
            return inner->read(dest, timeout, length);
        }
        platform::HidStatus sendOutputReport(std::span<const std::uint8_t> report) override {
            return inner->sendOutputReport(report);
        }

    private:
        std::unique_ptr<platform::HidHandle> inner;
        platform::HidAccess access;
        // A reference into the platform's vector, so a handle must not outlive the
        // RecordingHidPlatform that opened it.
        std::vector<HidTransfer>& transfers;
    };

    class Recorder : public platform::HidBackend {
    public:
        explicit Recorder(RecordingHidPlatform& owner_) : owner(owner_) {}
        std::optional<std::vector<std::string>> listInterfaces() override {
            return owner.bus.hidBackend().listInterfaces();
        }
        std::unique_ptr<platform::HidHandle> open(const std::string& path, platform::HidAccess access,
                                                  platform::OpenFailure* why) override {
            auto handle = owner.bus.hidBackend().open(path, access, why);
            // A failed open returns null, keeps whatever the bus wrote to why, and wraps nothing.
            if (!handle) return nullptr;
            return std::make_unique<Handle>(std::move(handle), access, owner.transfers);
        }

    private:
        RecordingHidPlatform& owner;
    };

    // The base class and transfers are built before this member, so the owner's bus and vector
    // exist before any call reaches the recorder.
    Recorder recorder{*this};
};

}  // namespace orv::test
