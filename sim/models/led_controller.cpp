#include "sim/models/led_controller.h"

namespace orv::sim {

namespace {
constexpr std::uint8_t kAddress = 0x62;
constexpr std::uint8_t kReplyAddress = 0x75;
constexpr std::uint8_t kStatusOk = 1;
}  // namespace

// Distinct zone values, so that a program that mixes up the zones is caught.
const ZoneBlock LedController::kFactoryBlock = {0x40, 0x50, 0x60, 0x70, 0x80};

LedController::LedController(std::uint16_t vendorId, std::uint16_t productId,
                             std::uint16_t reportLength)
    : CommandController({vendorId, productId, reportLength, reportLength, 0xFF00, 1, "",
                         "LED Strip Controller"},
                        kAddress, kReplyAddress) {
    on(0x6E, [this](auto) { return std::vector<Report>{reply(kStatusOk, defaultBlock)}; });
    on(0x6C, [this](auto) { return std::vector<Report>{reply(kStatusOk, currentBlock)}; });
}

}  // namespace orv::sim
