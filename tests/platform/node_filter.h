// The Linux platform narrowed to one hidraw node: the searches see only that node's
// candidates, and every open is noted, so a test can tell which candidate was taken.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/forwarding_platform.h"
#include "platform/linux/hidraw_collection.h"
#include "platform/linux/linux_platform.h"

namespace orv::test {

// Narrows a backend to one node: listings keep only the paths whose SplitCandidatePath node equals
// node, opens are logged and then forwarded, and change counts pass through unchanged.
class NodeFilter : public platform::HidBackend {
public:
    NodeFilter(platform::HidBackend& inner, std::string node) : inner(inner), node(std::move(node)) {}

    std::optional<std::vector<std::string>> listInterfaces() override {
        auto paths = inner.listInterfaces();
        // A failed listing (no value) is passed on as it is; only a list that came back is
        // filtered.
        if (paths)
            std::erase_if(*paths, [this](const std::string& p) { return platform::SplitCandidatePath(p).node != node; });
        return paths;
    }
    std::unique_ptr<platform::HidHandle> open(const std::string& path, platform::HidAccess access,
                                              platform::OpenFailure* why) override {
        // Noted before forwarding, so an open that the inner backend refuses still shows in
        // opened.
        opened.emplace_back(path, access);
        return inner.open(path, access, why);
    }
    std::optional<std::uint64_t> changeCount() override { return inner.changeCount(); }

    std::vector<std::pair<std::string, platform::HidAccess>> opened;

private:
    platform::HidBackend& inner;
    std::string node;
};

class NodePlatform : public platform::ForwardingPlatform {
public:
    explicit NodePlatform(const std::string& node) : NodePlatform(platform::makeLinuxPlatform(), node) {}
    platform::HidBackend& hid() override { return filter; }

    std::unique_ptr<platform::Platform> system;
    NodeFilter filter;

private:
    // Reached through the public constructor so that one platform is both handed to the base by
    // reference and owned here; *owned is read before owned is moved into system, and filter,
    // declared after system, is built last.
    NodePlatform(std::unique_ptr<platform::Platform> owned, const std::string& node)
        : ForwardingPlatform(*owned), system(std::move(owned)), filter(inner.hid(), node) {}
};

}  // namespace orv::test
