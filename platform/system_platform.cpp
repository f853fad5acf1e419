/*
 * Picks the platform and the serial ports a run uses from the environment. With ORVANE_DEVSIM set
 * and its socket accepted, HID and instances come from the simulator; with the socket refused, no
 * device is offered at all; with the variable unset, the Linux platform is used. Serial ports are
 * the termios ones unless the simulator socket was refused. Each result is wrapped in the run's
 * recording when there is one, and that recording is chosen once per process.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/termios_port.h"
#include "platform/platform.h"
#include "platform/record/recording_platform.h"
#include "platform/record/recording_serial.h"
#include "platform/sim/sim_link.h"

namespace orv::platform {

namespace {

// The platform of a run meant for the simulator whose socket was refused: this
// machine's services, but no device at all, so that a script written for the
// simulator never reaches a real unit.
class NoDevicePlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;
    // The empty list is a successful listing, not a failure, so callers see a system with no
    // devices.
    HidBackend& hid() override { return noHid; }
    DeviceInstances& instances() override { return noInstances; }

private:
    class NoHid : public HidBackend {
    public:
        std::optional<std::vector<std::string>> listInterfaces() override { return std::vector<std::string>{}; }
        std::unique_ptr<HidHandle> open(const std::string&, HidAccess, OpenFailure* why) override {
            // NotFound, as though the requested interface were absent.
            if (why) *why = OpenFailure::NotFound;
            return nullptr;
        }
    } noHid;
    class NoInstances : public DeviceInstances {
    public:
        std::optional<std::vector<InstanceEntry>> list() override { return std::vector<InstanceEntry>{}; }
    } noInstances;
};

// Why the simulator's socket named by ORVANE_DEVSIM is refused; nullopt when the
// variable is unset or its socket is taken.
std::optional<std::string> RefusedSimulator() {
    const char* socket = std::getenv("ORVANE_DEVSIM");
    // An empty value counts as unset, as it does in makeSystemPlatform.
    if (!socket || !*socket) return std::nullopt;
    return SimulatorSocketRefusal(socket);
}

// The run's recording: chosen once, by RecordSystemTo or else ORVANE_RECORD.
struct SystemRecording {
    std::mutex mutex;
    bool chosen = false;
    std::shared_ptr<record::Recording> recording;  // null: nothing is recorded
};

SystemRecording& TheRecording() {
    // A function-local static, built once on first use even with several threads.
    static SystemRecording the;
    return the;
}

// The first call settles the recording for the whole run. When RecordSystemTo has not chosen one,
// ORVANE_RECORD is read once, and a failed Create is printed once and leaves nothing recorded for
// all later calls.
std::shared_ptr<record::Recording> ActiveRecording() {
    SystemRecording& the = TheRecording();
    const std::lock_guard lock(the.mutex);
    if (the.chosen) return the.recording;
    the.chosen = true;
    if (const char* path = std::getenv("ORVANE_RECORD"); path && *path) {
        std::string why;
        the.recording = record::Recording::Create(path, why);
        if (!the.recording) std::fprintf(stderr, "ORVANE_RECORD not used: %s; nothing is recorded\n", why.c_str());
    }
    return the.recording;
}

std::unique_ptr<Platform> Recorded(std::unique_ptr<Platform> platform) {
    auto recording = ActiveRecording();
    // Without a recording, the platform passes through unwrapped.
    if (!recording) return platform;
    return std::make_unique<record::RecordingPlatform>(std::move(platform), std::move(recording));
}

std::unique_ptr<SerialPorts> Recorded(std::unique_ptr<SerialPorts> ports) {
    auto recording = ActiveRecording();
    if (!recording) return ports;
    return std::make_unique<record::RecordingSerialPorts>(std::move(ports), std::move(recording));
}

}  // namespace

// Overrides any earlier choice, including one made from ORVANE_RECORD, while platforms already
// wrapped keep the recording they hold. On failure nothing changes and the reason is returned.
std::optional<std::string> RecordSystemTo(const std::string& path) {
    SystemRecording& the = TheRecording();
    const std::lock_guard lock(the.mutex);
    std::string why;
    auto recording = record::Recording::Create(path, why);
    if (!recording) return why;
    the.chosen = true;
    the.recording = std::move(recording);
    return std::nullopt;
}

ModuleResources& NoResources() {
    class None : public ModuleResources {
    public:
        std::span<const std::uint8_t> find(std::string_view, int) override { return {}; }
    };
    // One shared instance whose find always gives an empty span.
    static None none;
    return none;
}

std::unique_ptr<Platform> makeSystemPlatform(ModuleResources& own) {
    if (const char* socket = std::getenv("ORVANE_DEVSIM"); socket && *socket) {
        // Only the platform's devices depend on this check; an accepted simulator still leaves the
        // serial ports on the system.
        const auto refusal = SimulatorSocketRefusal(socket);
        if (!refusal) return Recorded(makeSimLinkPlatform(socket, own));
        std::fprintf(stderr, "ORVANE_DEVSIM not used: %s; no device is used\n", refusal->c_str());
        return Recorded(std::make_unique<NoDevicePlatform>(own));
    }
    return Recorded(makeLinuxPlatform(own));
}

std::unique_ptr<SerialPorts> makeSystemSerialPorts() {
    // RefusedSimulator repeats the same socket check, so the serial ports follow the same refusal
    // as the platform.
    if (RefusedSimulator()) return Recorded(std::make_unique<NoSerialPorts>());
    return Recorded(std::make_unique<TermiosPorts>());
}

}  // namespace orv::platform
