// The touch controller: vendor id 0x2965 (any product id) or 0x8765 with 0x4321,
// 64-byte reports, frames addressed 0x76 and answered from 0x76.
#pragma once

#include <array>
#include <cstdint>

#include "sim/models/command_controller.h"

namespace orv::sim {

using TouchBlock = std::array<std::uint8_t, 22>;  // the TouchParameterBlock bytes

class TouchController : public CommandController {
public:
    explicit TouchController(std::uint16_t vendorId = 0x2965, std::uint16_t productId = 0x5023,
                             std::uint16_t reportLength = 64);

    static const TouchBlock kFactoryBlock;
    TouchBlock defaultBlock = kFactoryBlock;  // answered to 0x6E
    TouchBlock currentBlock = kFactoryBlock;  // answered to 0x6C, replaced by 0x6B
    int switches = 0;                         // switch commands taken
};

}  // namespace orv::sim
