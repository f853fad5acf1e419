// A platform that shows one HID interface only: a device's operation takes, lists and
// opens its own node and nothing else, so devices plugged in meanwhile and the other
// devices of a run are left alone.
#pragma once

#include <string>

#include "platform/forwarding_platform.h"

namespace orv::engine::station {

// The interfaces that belong to a node: the node itself, or each of its collections
// ("/dev/hidrawN#K") when it has several.
bool BelongsToNode(const std::string& interfacePath, const std::string& node);

class OneNodeHid : public platform::HidBackend {
public:
    // node empty: no interface at all (a serial run). port: when given, the node is
    // opened only while it sits in that USB socket, so a unit moved to another socket
    // is not driven from its old one (a node's name may stay or come back).
    OneNodeHid(platform::HidBackend& all, std::string node, std::string port = {});
    std::optional<std::vector<std::string>> listInterfaces() override;
    std::unique_ptr<platform::HidHandle> open(const std::string& path, platform::HidAccess access,
                                              platform::OpenFailure* why) override;
    std::optional<std::uint64_t> changeCount() override { return all.changeCount(); }
    std::string portPath(const std::string& path) override;

private:
    platform::HidBackend& all;
    std::string node;
    std::string port;
};

class OneNodePlatform : public platform::ForwardingPlatform {
public:
    OneNodePlatform(platform::Platform& all, std::string node, std::string port = {})
        : ForwardingPlatform(all), hidOfNode(all.hid(), std::move(node), std::move(port)) {}
    platform::HidBackend& hid() override { return hidOfNode; }

private:
    OneNodeHid hidOfNode;
};

}  // namespace orv::engine::station
