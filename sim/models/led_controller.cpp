#include "sim/models/led_controller.h"

#include <algorithm>

namespace orv::sim {

namespace {
constexpr std::uint8_t kAddress = 0x62;
constexpr std::uint8_t kReplyAddress = 0x75;
}  // namespace

// Distinct zone values, so that a program that mixes up the zones is caught.
const ZoneBlock LedController::kFactoryBlock = {0x40, 0x50, 0x60, 0x70, 0x80};

LedController::LedController(std::uint16_t vendorId, std::uint16_t productId,
                             std::uint16_t reportLength)
    : CommandController({vendorId, productId, reportLength, reportLength, 0xFF00, 1, "",
                         "LED Strip Controller"},
                        kAddress, kReplyAddress) {
    on(0x6E, [this](auto) { return std::vector<Report>{reply(replyStatus, defaultBlock)}; });
    on(0x6C, [this](auto) { return std::vector<Report>{reply(replyStatus, currentBlock)}; });
    on(0x6B, [this](std::span<const std::uint8_t> frame) {
        if (replyStatus) std::copy_n(frame.begin() + 4, currentBlock.size(), currentBlock.begin());
        return std::vector<Report>{reply(replyStatus)};
    });
}

}  // namespace orv::sim
