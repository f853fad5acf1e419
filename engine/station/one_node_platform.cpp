/*
 * Narrows a HID backend to one node. Listing drops every other interface, opening refuses them as
 * NotFound, and port paths are given only for the node's own interfaces. The change count passes
 * through unfiltered, and an optional port further limits opening to one socket.
 */
#include "engine/station/one_node_platform.h"

namespace orv::engine::station {

bool BelongsToNode(const std::string& interfacePath, const std::string& node) {
    if (node.empty()) return false;
    // The '#' test keeps "/dev/hidraw1" from owning "/dev/hidraw12"; after starts_with,
    // node.size() is a valid index unless the path is equal, which the first comparison already
    // took.
    return interfacePath == node || (interfacePath.starts_with(node) && interfacePath[node.size()] == '#');
}

OneNodeHid::OneNodeHid(platform::HidBackend& all_, std::string node_, std::string port_)
    : all(all_), node(std::move(node_)), port(std::move(port_)) {}

std::optional<std::vector<std::string>> OneNodeHid::listInterfaces() {
    auto paths = all.listInterfaces();
    // A failed listing (nullopt) is passed on as it is.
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
    auto handle = all.open(path, access, why);
    // Looked at once it is open: a move after this ends the handle.
    if (handle && !port.empty() && all.portPath(path) != port) {
        if (why) *why = platform::OpenFailure::NotFound;
        return nullptr;
    }
    return handle;
}

std::string OneNodeHid::portPath(const std::string& path) {
    return BelongsToNode(path, node) ? all.portPath(path) : std::string();
}

}  // namespace orv::engine::station
