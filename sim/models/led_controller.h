// The LED strip controller: 0x126C with 0x4352 or 0x1234 with 0x5678, 64-byte
// reports, frames addressed 0x62 and answered from 0x75. Strip frames (0x62, 0x63,
// 0x64 without the magic) are taken without a reply.
#pragma once

#include <array>
#include <cstdint>

#include "sim/models/command_controller.h"

namespace orv::sim {

using ZoneBlock = std::array<std::uint8_t, 5>;  // the ZoneBrightnessBlock bytes

class LedController : public CommandController {
public:
    explicit LedController(std::uint16_t vendorId = 0x126C, std::uint16_t productId = 0x4352,
                           std::uint16_t reportLength = 64);

    static const ZoneBlock kFactoryBlock;
    ZoneBlock defaultBlock = kFactoryBlock;  // answered to 0x6E
    ZoneBlock currentBlock = kFactoryBlock;  // answered to 0x6C, replaced by 0x6B
};

}  // namespace orv::sim
