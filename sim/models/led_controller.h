// The LED strip controller: 0x126C with 0x4352 or 0x1234 with 0x5678, 64-byte
// reports, frames addressed 0x62 and answered from 0x75. Strip frames (0x62, 0x63,
// 0x64 without the magic), SET's frames and the burn-in frame are taken without a
// reply; the model keeps the colour of every LED and what SET and burn-in did.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/models/command_controller.h"
#include "sim/models/updater_devices.h"

namespace orv::sim {

using ZoneBlock = std::array<std::uint8_t, 5>;  // the ZoneBrightnessBlock bytes
using LedColour = std::array<std::uint8_t, 3>;  // red, green, blue

// Command 16 or the fallback report restarts it as a download device (BootSwitch).
class LedController : public CommandController, public BootSwitch {
public:
    // LEDs 0-47 are the left strip, 48-95 the right strip, 96-127 the bottom strip.
    static constexpr std::size_t kLedCount = 128;

    explicit LedController(std::uint16_t vendorId = 0x126C, std::uint16_t productId = 0x4352,
                           std::uint16_t reportLength = 64);

    std::vector<Report> onOutputReport(std::span<const std::uint8_t> report) override;

    LedColour led(std::size_t number) const;
    // The colour bytes of all strips, left, right, bottom, three bytes an LED.
    const std::array<std::uint8_t, kLedCount * 3>& colourBytes() const { return colours; }

    // SET's frames, bare (0x67, 0x71, 0x72, 0x6B) or addressed (0x72), in order.
    const std::vector<Report>& setFrames() const { return settings; }
    std::size_t burnInCount() const { return burnIns; }

    static const ZoneBlock kShippedBlock;    // the current block of a new controller
    static const ZoneBlock kFactoryBlock;    // its defaults
    ZoneBlock defaultBlock = kFactoryBlock;  // answered to 0x6E
    ZoneBlock currentBlock = kShippedBlock;  // answered to 0x6C, replaced by 0x6B
    std::uint8_t driveMode = 0;              // last mode of a 0x72 frame

private:
    void takeStripPacket(std::span<const std::uint8_t> frame);
    void takeBareFrame(std::span<const std::uint8_t> frame);

    std::array<std::uint8_t, kLedCount * 3> colours{};
    std::array<std::size_t, 3> stripCursor{};  // where each strip's next packet continues
    std::vector<Report> settings;
    std::size_t burnIns = 0;
};

}  // namespace orv::sim
