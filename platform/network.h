// The PC's network adapter address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace orv::platform {

using AdapterAddress = std::array<std::uint8_t, 8>;

class Network {
public:
    virtual ~Network() = default;
    // Hardware address of the first non-loopback interface that has one, in the
    // first bytes of the 8-byte field (the rest zero); nullopt when there is none.
    virtual std::optional<AdapterAddress> firstAdapterAddress() = 0;
};

}  // namespace orv::platform
