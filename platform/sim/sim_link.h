// The simulator link: HID and device instances served by a running orvane-devsim
// over a Unix socket; the other services stay the system's.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace orv::platform {

std::unique_ptr<Platform> makeSimLinkPlatform(const std::string& socketPath, ModuleResources& own = NoResources());

}  // namespace orv::platform
