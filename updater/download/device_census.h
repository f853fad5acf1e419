// DeviceCensus: how many devices of each kind one device check found. The link
// choice of the download frames reads it.
#pragma once

#include <cstdint>

namespace orv {

struct DeviceCensus {
    std::uint16_t downloadCount = 0;
    std::uint16_t deviceCount = 0;
    std::uint16_t vesperDeckCount = 0;
    std::uint16_t deviceAltCount = 0;
    std::uint16_t capTouchCount = 0;
    std::uint16_t ledStripCount = 0;
};

}  // namespace orv
