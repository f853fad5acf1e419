#include <cstdlib>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/platform.h"
#include "platform/sim/sim_link.h"

namespace orv::platform {

std::unique_ptr<Platform> makeSystemPlatform() {
    if (const char* socket = std::getenv("ORVANE_DEVSIM"); socket && *socket)
        return makeSimLinkPlatform(socket);
    return makeLinuxPlatform();
}

}  // namespace orv::platform
