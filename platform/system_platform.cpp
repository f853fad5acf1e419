#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/termios_port.h"
#include "platform/platform.h"
#include "platform/sim/sim_link.h"

namespace orv::platform {

namespace {

// The platform of a run meant for the simulator whose socket was refused: this
// machine's services, but no device at all, so that a script written for the
// simulator never reaches a real unit.
class NoDevicePlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;
    HidBackend& hid() override { return noHid; }
    DeviceInstances& instances() override { return noInstances; }

private:
    class NoHid : public HidBackend {
    public:
        std::optional<std::vector<std::string>> listInterfaces() override { return std::vector<std::string>{}; }
        std::unique_ptr<HidHandle> open(const std::string&, HidAccess, OpenFailure* why) override {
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
    if (!socket || !*socket) return std::nullopt;
    return SimulatorSocketRefusal(socket);
}

}  // namespace

ModuleResources& NoResources() {
    class None : public ModuleResources {
    public:
        std::span<const std::uint8_t> find(std::string_view, int) override { return {}; }
    };
    static None none;
    return none;
}

std::unique_ptr<Platform> makeSystemPlatform(ModuleResources& own) {
    if (const char* socket = std::getenv("ORVANE_DEVSIM"); socket && *socket) {
        const auto refusal = SimulatorSocketRefusal(socket);
        if (!refusal) return makeSimLinkPlatform(socket, own);
        std::fprintf(stderr, "ORVANE_DEVSIM not used: %s; no device is used\n", refusal->c_str());
        return std::make_unique<NoDevicePlatform>(own);
    }
    return makeLinuxPlatform(own);
}

std::unique_ptr<SerialPorts> makeSystemSerialPorts() {
    if (RefusedSimulator()) return std::make_unique<NoSerialPorts>();
    return std::make_unique<TermiosPorts>();
}

}  // namespace orv::platform
