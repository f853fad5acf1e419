// The in-process platform for tests: a DeviceBus with device models, a fake clock
// whose sleeps and time-outs advance time without spending it, and a fixed network
// adapter address.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "sim/device_bus.h"

namespace orv::sim {

// Starts at zero milliseconds; time moves only through sleep() or advance(), so a test controls
// exactly how much time has passed.
class FakeClock : public platform::Clock {
public:
    std::chrono::milliseconds now() override;
    void sleep(std::chrono::milliseconds duration) override;  // advances now()
    platform::LocalTime localTime() override;                 // localTimeValue
    void advance(std::chrono::milliseconds duration);
    std::vector<std::chrono::milliseconds> sleeps() const;  // every sleep asked for
    platform::LocalTime localTimeValue{2026, 12, 15, 2, 9, 30, 0, 0};

private:
    mutable std::mutex mutex;
    std::chrono::milliseconds current{0};
    std::vector<std::chrono::milliseconds> sleepLog;
};

// Setting address to nullopt makes firstAdapterAddress() report that there is no adapter.
class FakeNetwork : public platform::Network {
public:
    std::optional<platform::AdapterAddress> firstAdapterAddress() override { return address; }
    std::optional<platform::AdapterAddress> address =
        platform::AdapterAddress{0x02, 0x00, 0x5E, 0x10, 0x20, 0x30, 0x00, 0x00};
};

// A current directory in memory: every program file written is kept.
class FakeFiles : public platform::Files {
public:
    // Writing a path again replaces its bytes, and every write reports a default FileWrite result.
    platform::FileWrite writeProgram(const std::string& path, std::span<const std::uint8_t> bytes) override {
        written[path].assign(bytes.begin(), bytes.end());
        return {};
    }
    // True only for paths written through writeProgram() on this object.
    bool ownProgramExists(const std::string& path) override { return written.count(path) != 0; }
    std::map<std::string, std::vector<std::uint8_t>> written;
};

class FakeProcesses : public platform::Processes {
public:
    // Records the path and always reports success; nothing is run.
    bool start(const std::string& path) override {
        started.push_back(path);
        return true;
    }
    std::vector<std::string> started;
};

// Resources of type "EXE" by id.
class FakeResources : public platform::ModuleResources {
public:
    // Returns an empty span for any type but "EXE" or an unknown id; otherwise the span views the
    // stored vector, so it holds only while that map entry is left unchanged.
    std::span<const std::uint8_t> find(std::string_view type, int id) override {
        const auto it = programs.find(id);
        if (type != "EXE" || it == programs.end()) return {};
        return it->second;
    }
    std::map<int, std::vector<std::uint8_t>> programs;
};

class InProcessPlatform : public platform::Platform {
public:
    platform::HidBackend& hid() override { return bus.hidBackend(); }
    platform::DeviceInstances& instances() override { return bus.deviceInstances(); }
    platform::Clock& clock() override { return fakeClock; }
    platform::Network& network() override { return fakeNetwork; }
    platform::Files& files() override { return fakeFiles; }
    platform::Processes& processes() override { return fakeProcesses; }
    platform::ModuleResources& resources() override { return fakeResources; }

    FakeClock fakeClock;
    FakeNetwork fakeNetwork;
    FakeFiles fakeFiles;
    FakeProcesses fakeProcesses;
    FakeResources fakeResources;
    // Declared after fakeClock, so the clock is already constructed when the bus takes it; the
    // bus's advance callback moves fake time rather than sleeping.
    DeviceBus bus{fakeClock, [this](std::chrono::milliseconds d) { fakeClock.advance(d); }};
};

}  // namespace orv::sim
