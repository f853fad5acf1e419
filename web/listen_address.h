// Where the dashboard listens: "ADDR:PORT" with an IPv4 or a bracketed IPv6 address
// ("127.0.0.1:8470", "[::1]:8470", "0.0.0.0:8470"). Port 0 lets the system choose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::web {

inline constexpr std::uint16_t kDefaultPort = 8470;
inline constexpr const char* kDefaultListen = "127.0.0.1:8470";

struct ListenAddress {
    std::string host;  // as the socket takes it: "127.0.0.1", "::1" (no brackets)
    std::uint16_t port = kDefaultPort;
    bool loopback = false;  // 127.0.0.0/8 or ::1: reachable from this machine only

    // "127.0.0.1:8470", "[::1]:8470": as a URL's authority.
    std::string Authority() const;
};

// Nothing with problem when the text is not an address and port.
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string& problem);

}  // namespace orv::web
