/*
 * Parses and prints listen addresses. ParseListenAddress splits at the last colon, strips
 * brackets, checks the port with from_chars, then lets inet_pton settle the address family and
 * whether the host is loopback. Authority puts brackets back around any host that holds a colon.
 */
#include "web/listen_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace orv::web {

std::string ListenAddress::Authority() const {
    const std::string shown = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return shown + ":" + std::to_string(port);
}

std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& problem) {
    const std::string usage = "--listen takes ADDRESS:PORT, an IPv4 or [IPv6] address and a port (e.g. " +
                              std::string(kDefaultListen) + ")";
    // The last colon is used so that an IPv6 address keeps its own colons: "[::1]:8470" splits
    // before 8470. A colon at position 0 leaves no host and is refused.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        problem = usage;
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    // Brackets mark IPv6; an unbracketed IPv6 host fails the IPv4 parse below and is refused.
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    if (bracketed) host = host.substr(1, host.size() - 2);
    unsigned port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port > 65535) {
        problem = usage + "; the port is a number from 0 to 65535";
        return std::nullopt;
    }
    ListenAddress address;
    address.host = std::string(host);
    address.port = static_cast<std::uint16_t>(port);
    in_addr v4{};
    in6_addr v6{};
    if (!bracketed && inet_pton(AF_INET, address.host.c_str(), &v4) == 1) {
        address.loopback = (ntohl(v4.s_addr) >> 24) == 127;
    } else if (bracketed && inet_pton(AF_INET6, address.host.c_str(), &v6) == 1) {
        address.loopback = std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    } else {
        problem = usage + "; \"" + address.host + "\" is not one";
        return std::nullopt;
    }
    return address;
}

}  // namespace orv::web
