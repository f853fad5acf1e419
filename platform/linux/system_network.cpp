/*
 * Finds a hardware address by walking the getifaddrs() list in order. It returns the first
 * non-loopback link-layer address that is not all zeros, cut to AdapterAddress's size.
 */
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

#include "platform/linux/linux_platform.h"

namespace orv::platform {

namespace {

// The link-layer address of a packet entry, when it is a real one.
std::optional<AdapterAddress> HardwareAddress(const ifaddrs& entry) {
    if (!entry.ifa_addr || entry.ifa_addr->sa_family != AF_PACKET) return std::nullopt;
    if (entry.ifa_flags & IFF_LOOPBACK) return std::nullopt;
    const auto& link = *reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
    // Clamping to the sll_addr array keeps a large reported length from reading past it.
    const std::size_t length = std::min<std::size_t>(link.sll_halen, sizeof link.sll_addr);
    const auto* bytes = link.sll_addr;
    if (std::all_of(bytes, bytes + length, [](unsigned char b) { return b == 0; }))
        return std::nullopt;  // also rejects length 0

    AdapterAddress address{};
    // A shorter address leaves the rest of the record zero; a longer one is cut.
    std::copy_n(bytes, std::min(length, address.size()), address.begin());
    return address;
}

}  // namespace

std::optional<AdapterAddress> SystemNetwork::firstAdapterAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    // freeifaddrs runs on every return, the early one from the loop included.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);

    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
        if (auto address = HardwareAddress(*entry)) return address;
    return std::nullopt;
}

}  // namespace orv::platform
