// The platform services a program runs on, chosen in one place.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/hid.h"
#include "platform/instances.h"
#include "platform/network.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/serial_port.h"

namespace orv::platform {

class Platform {
public:
    virtual ~Platform() = default;
    virtual HidBackend& hid() = 0;
    virtual DeviceInstances& instances() = 0;
    virtual Clock& clock() = 0;
    virtual Network& network() = 0;
    virtual Files& files() = 0;
    virtual Processes& processes() = 0;
    // The running program's own embedded resources.
    virtual ModuleResources& resources() = 0;
};

// For a program that embeds nothing.
ModuleResources& NoResources();

// The system's platform: the simulator link when ORVANE_DEVSIM names a socket,
// otherwise hidraw and libudev. A socket that is refused gives no device at all (never
// this machine's), with the reason on standard error. own: the program's embedded
// resources.
std::unique_ptr<Platform> makeSystemPlatform(ModuleResources& own = NoResources());

// The system's serial ports (termios). Where ORVANE_DEVSIM names a socket that is
// refused, none: no port is listed and none opens, as no device is found.
std::unique_ptr<SerialPorts> makeSystemSerialPorts();

// Recording (docs/recording.md): every platform and serial port made by the two above
// records into one file of the run. Its path is ORVANE_RECORD, read at the first of
// them; a file that cannot be made is told on standard error and nothing is recorded.
// A program with an option of its own for it calls RecordSystemTo before either:
// nullopt when the file was made, otherwise why not; ORVANE_RECORD is then not read.
std::optional<std::string> RecordSystemTo(const std::string& path);

}  // namespace orv::platform
