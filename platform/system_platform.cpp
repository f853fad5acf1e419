#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/platform.h"
#include "platform/sim/sim_link.h"

namespace orv::platform {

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
        std::fprintf(stderr, "ORVANE_DEVSIM not used: %s; using the devices of this computer\n", refusal->c_str());
    }
    return makeLinuxPlatform(own);
}

}  // namespace orv::platform
