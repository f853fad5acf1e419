// The Linux platform: hidraw and libudev for HID and device instances, the system
// clock and local time, the network interfaces' hardware addresses.
#pragma once

#include <memory>

#include "platform/linux/program_files.h"
#include "platform/platform.h"

namespace orv::platform {

class SystemClock : public Clock {
public:
    std::chrono::milliseconds now() override;
    void sleep(std::chrono::milliseconds duration) override;
    LocalTime localTime() override;
};

class SystemNetwork : public Network {
public:
    std::optional<AdapterAddress> firstAdapterAddress() override;
};

// The services of this machine beyond HID: clock, network, files, process start and the
// program's resources. The HID side is the subclass's: hidraw or the simulator link.
class HostPlatform : public Platform {
public:
    explicit HostPlatform(ModuleResources& own) : own(own) {}
    Clock& clock() override { return systemClock; }
    Network& network() override { return systemNetwork; }
    Files& files() override { return posixFiles; }
    Processes& processes() override { return spawnProcesses; }
    ModuleResources& resources() override { return own; }

private:
    SystemClock systemClock;
    SystemNetwork systemNetwork;
    PosixFiles posixFiles;
    SpawnProcesses spawnProcesses;
    ModuleResources& own;
};

std::unique_ptr<Platform> makeLinuxPlatform(ModuleResources& own = NoResources());

}  // namespace orv::platform
