#include "engine/station/one_node_platform.h"

namespace orv::engine::station {

bool BelongsToNode(const std::string& interfacePath, const std::string& node) {
    if (node.empty()) return false;
    return interfacePath == node || (interfacePath.starts_with(node) && interfacePath[node.size()] == '#');
}

OneNodeHid::OneNodeHid(platform::HidBackend& all_, std::string node_) : all(all_), node(std::move(node_)) {}

std::optional<std::vector<std::string>> OneNodeHid::listInterfaces() {
    auto paths = all.listInterfaces();
    if (!paths) return paths;
    std::erase_if(*paths, [this](const std::string& path) { return !BelongsToNode(path, node); });
    return paths;
}

std::unique_ptr<platform::HidHandle> OneNodeHid::open(const std::string& path, platform::HidAccess access,
                                                      platform::OpenFailure* why) {
    if (!BelongsToNode(path, node)) {
        if (why) *why = platform::OpenFailure::NotFound;
        return nullptr;
    }
    return all.open(path, access, why);
}

std::string OneNodeHid::portPath(const std::string& path) {
    return BelongsToNode(path, node) ? all.portPath(path) : std::string();
}

}  // namespace orv::engine::station
