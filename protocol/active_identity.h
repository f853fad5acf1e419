// The vendor and product id of the device a search last took.
#pragma once

#include <cstdint>

namespace orv {

struct ActiveIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

}  // namespace orv
