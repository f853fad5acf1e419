// The in-process platform with its HID backend seen through a watcher: how many handles
// were opened and closed, the time-out of every write and read that reached the
// backend, and a hook that runs before each write reaches the bus.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/inproc_platform.h"

namespace orv::utility::test {

// Passes every call through to the wrapped backend, counting handles and recording time-outs on
// the way. Only a reference to the wrapped backend is kept, so it must outlive the watcher.
class WatchedHid : public platform::HidBackend {
public:
    explicit WatchedHid(platform::HidBackend& inner) : inner(inner) {}

    std::optional<std::vector<std::string>> listInterfaces() override { return inner.listInterfaces(); }
    std::unique_ptr<platform::HidHandle> open(const std::string& path, platform::HidAccess access,
                                              platform::OpenFailure* why) override {
        auto handle = inner.open(path, access, why);
        // A failed open is returned as it is, with why filled in by the inner backend, and is not
        // counted. StillOpen therefore counts only handles that were really handed out.
        if (!handle) return nullptr;
        ++opens;
        return std::make_unique<Handle>(*this, std::move(handle));
    }

    // Handles handed out and not yet destroyed. A test can expect 0 here once the code under test
    // is done, to see that no handle was left open.
    int StillOpen() const { return opens - closes; }

    int opens = 0;
    int closes = 0;
    std::vector<std::chrono::milliseconds> writeTimeouts;
    std::vector<std::chrono::milliseconds> readTimeouts;
    // Called with the report's bytes before each write is forwarded; when left empty, writes pass
    // straight through.
    std::function<void(std::span<const std::uint8_t>)> beforeWrite;

private:
    class Handle : public platform::HidHandle {
    public:
        Handle(WatchedHid& owner, std::unique_ptr<platform::HidHandle> inner)
            : owner(owner), inner(std::move(inner)) {}
        // Counts the close when the wrapper is destroyed. The inner handle goes afterwards, when
        // its unique_ptr member is destroyed.
        ~Handle() override { ++owner.closes; }
        std::optional<platform::HidIdentity> attributes() override { return inner->attributes(); }
        std::optional<platform::HidCaps> capabilities() override { return inner->capabilities(); }
        platform::HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) override {
            // Recorded before the hook runs and before forwarding, so every write that reaches
            // this handle leaves a time-out, whatever the inner write then returns.
            owner.writeTimeouts.push_back(timeout);
            if (owner.beforeWrite) owner.beforeWrite(report);
            return inner->write(report, timeout);
        }
        platform::HidStatus read(std::span<std::uint8_t> dest, std::chrono::milliseconds timeout,
                                 std::size_t& length) override {
            owner.readTimeouts.push_back(timeout);
            return inner->read(dest, timeout, length);
        }
        // Output reports take no time-out and are neither recorded nor hooked.
        platform::HidStatus sendOutputReport(std::span<const std::uint8_t> report) override {
            return inner->sendOutputReport(report);
        }

    private:
        WatchedHid& owner;
        std::unique_ptr<platform::HidHandle> inner;
    };

    platform::HidBackend& inner;
};

class WatchedPlatform : public sim::InProcessPlatform {
public:
    platform::HidBackend& hid() override { return watched; }
    // Base members are built before this one, so bus exists when the watcher wraps its backend.
    // Because hid() hands out the watcher, every open made through the platform is counted.
    WatchedHid watched{bus.hidBackend()};
};

}  // namespace orv::utility::test
