#include "sim/models/touch_controller.h"

#include <algorithm>

namespace orv::sim {

namespace {
constexpr std::uint8_t kAddress = 0x76;
}  // namespace

// A plausible factory setting: IN channel 115200 baud, 10 USB points, MTouch mode,
// 30 mouse hold, COM channel 9600 baud; non-zero preserved bytes so that a program
// that drops them is caught.
const TouchBlock TouchController::kFactoryBlock = {
    0x5A, 0x01, 0x02, 0x03,  // preserved
    0x00, 0xC2, 0x01, 0x00,  // inBaudRate 115200
    0x00,                    // inProtocol
    10,                      // usbPoints
    0x00, 0x00, 0x00,        // rotation, xSwap, ySwap
    0x01,                    // usbReportMode
    30,                      // mouseRightHold
    0x80, 0x25, 0x00, 0x00,  // comBaudRate 9600
    0x00, 0x00,              // comProtocol, logOn
    0xA5,                    // preserved
};

TouchController::TouchController(std::uint16_t vendorId, std::uint16_t productId,
                                 std::uint16_t reportLength)
    : CommandController({vendorId, productId, reportLength, reportLength, 0xFF00, 1, "",
                         "Touch Controller"},
                        kAddress, kAddress) {
    on(0x6E, [this](auto) { return std::vector<Report>{reply(replyStatus, defaultBlock)}; });
    on(0x6C, [this](auto) { return std::vector<Report>{reply(replyStatus, currentBlock)}; });
    on(0x6B, [this](std::span<const std::uint8_t> frame) {
        if (replyStatus) std::copy_n(frame.begin() + 4, currentBlock.size(), currentBlock.begin());
        return std::vector<Report>{reply(replyStatus)};
    });
    on(0x13, [this](auto) {
        if (replyStatus) ++switches;
        return std::vector<Report>{reply(replyStatus)};
    });
}

}  // namespace orv::sim
