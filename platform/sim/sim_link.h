// The simulator link: HID and device instances served by a running orvane-devsim
// over a Unix socket; the other services stay the system's.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace orv::platform {

std::unique_ptr<Platform> makeSimLinkPlatform(const std::string& socketPath, ModuleResources& own = NoResources());

// Why a program must not take its devices from the socket at path (anyone who can
// reach a simulator can unplug devices and answer for them): nullopt when it is a
// socket owned by this user.
std::optional<std::string> SimulatorSocketRefusal(const std::string& path);

}  // namespace orv::platform
