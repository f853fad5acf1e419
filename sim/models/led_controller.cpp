/*
 * LED strip controller model. Addressed frames go through the CommandController handlers
 * registered in the constructor. Any other 64-byte frame is sorted by onOutputReport: the all-0xFF
 * burn-in frame is counted, frames 0x62 to 0x64 fill a strip's colour bytes packet by packet, and
 * the SET codes are kept in order. Every report is first handed to the BootSwitch side.
 */
#include "sim/models/led_controller.h"

#include <algorithm>

namespace orv::sim {

namespace {

constexpr std::uint8_t kAddress = 0x62;
constexpr std::uint8_t kReplyAddress = 0x75;
constexpr std::uint8_t kDriveMode = 0x72;

struct StripShape {
    std::uint8_t code;
    std::size_t offset;  // first byte in the run of all strips
    std::size_t length;
};
// The lengths are colour bytes: 144 + 144 + 96 = 384, which is kLedCount * 3. Each offset is the
// sum of the lengths before it.
constexpr StripShape kStrips[] = {{0x62, 0, 144}, {0x63, 144, 144}, {0x64, 288, 96}};
// A 64-byte frame minus its three header bytes (strip code, packet number, byte count).
constexpr std::size_t kMaxPacketBytes = 61;

bool IsAddressed(std::span<const std::uint8_t> frame) {
    return frame.size() == kFrameLength && frame[0] == kAddress && frame[1] == kMagicQ && frame[2] == kMagicL;
}

bool IsBurnIn(std::span<const std::uint8_t> frame) {
    // The address byte followed by 63 bytes of 0xFF. Byte 1 is then not 'Q', so such a frame is
    // never taken for an addressed frame.
    return frame.size() == kFrameLength && frame[0] == kAddress &&
           std::all_of(frame.begin() + 1, frame.end(), [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

// Distinct zone values, so that a program that mixes up the zones is caught; the
// defaults differ from the shipped values, so that one command's block is never
// taken for the other's.
const ZoneBlock LedController::kShippedBlock = {0x40, 0x50, 0x60, 0x70, 0x80};
const ZoneBlock LedController::kFactoryBlock = {0x14, 0x1E, 0x28, 0x32, 0x3C};

LedController::LedController(std::uint16_t vendorId, std::uint16_t productId,
                             std::uint16_t reportLength)
    : CommandController({vendorId, productId, reportLength, reportLength, 0xFF00, 1, "",
                         "LED Strip Controller"},
                        kAddress, kReplyAddress) {
    on(0x6E, [this](auto) { return std::vector<Report>{reply(replyStatus, defaultBlock)}; });
    on(0x6C, [this](auto) { return std::vector<Report>{reply(replyStatus, currentBlock)}; });
    on(0x6B, [this](std::span<const std::uint8_t> frame) {
        // Copies the five bytes from byte 4 only when replyStatus is non-zero, so a refusing
        // controller keeps its block but still replies.
        if (replyStatus) std::copy_n(frame.begin() + 4, currentBlock.size(), currentBlock.begin());
        return std::vector<Report>{reply(replyStatus)};
    });
    on(kDriveMode, [this](std::span<const std::uint8_t> frame) {
        settings.emplace_back(frame.begin(), frame.end());
        // For an addressed 0x72 frame the mode is in byte 4; for a bare one it is in byte 1.
        driveMode = frame[4];
        return std::vector<Report>{};
    });
}

std::vector<Report> LedController::onOutputReport(std::span<const std::uint8_t> report) {
    NoteBootRequest(report);
    auto replies = CommandController::onOutputReport(report);
    // Addressed frames were already answered by the base class, and frames of another length are
    // ignored.
    if (report.size() != kFrameLength || IsAddressed(report)) return replies;
    // Burn-in must be tested first, because its first byte 0x62 also falls in the strip range.
    if (IsBurnIn(report))
        ++burnIns;
    else if (report[0] >= 0x62 && report[0] <= 0x64)
        takeStripPacket(report);
    else
        takeBareFrame(report);
    return replies;
}

LedColour LedController::led(std::size_t number) const {
    // An out-of-range number is clamped to the last LED: led(200) reads LED 127, bytes 381 to 383.
    const std::size_t at = std::min(number, kLedCount - 1) * 3;
    return {colours[at], colours[at + 1], colours[at + 2]};
}

void LedController::takeStripPacket(std::span<const std::uint8_t> frame) {
    const std::size_t strip = frame[0] - kStrips[0].code;
    const StripShape& shape = kStrips[strip];
    const std::uint8_t packet = frame[1];
    const std::size_t count = frame[2];
    if (packet == 0 || count > kMaxPacketBytes) return;  // not a packet the firmware takes
    // Packet 1 starts the strip again; later packets continue where the last one stopped.
    std::size_t& cursor = stripCursor[strip];
    if (packet == 1) cursor = 0;
    // For example, strip 0x63 (offset 144): packet 1 with 61 bytes fills bytes 144 to 204 and sets
    // the cursor to 61. Packet 2 continues to 122. A third packet of 61 bytes takes only the 22
    // that remain, and any packets after that take nothing until a packet 1 arrives.
    const std::size_t taken = std::min(count, shape.length - cursor);
    std::copy_n(frame.begin() + 3, taken, colours.begin() + static_cast<long>(shape.offset + cursor));
    cursor += taken;
}

void LedController::takeBareFrame(std::span<const std::uint8_t> frame) {
    switch (frame[0]) {
    case kDriveMode:
        // A bare 0x72 frame sets the drive mode and then falls through, so it is also kept in
        // settings like the other SET codes.
        driveMode = frame[1];
        [[fallthrough]];
    case 0x67:
    case 0x71:
    case 0x6B:
        settings.emplace_back(frame.begin(), frame.end());
        break;
    default:
        break;
    }
}

}  // namespace orv::sim
