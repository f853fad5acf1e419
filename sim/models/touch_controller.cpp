#include "sim/models/touch_controller.h"

#include <algorithm>

#include "protocol/log_pieces.h"

namespace orv::sim {

namespace {
constexpr std::uint8_t kAddress = 0x76;
}  // namespace

// The block a controller leaves the line with: IN channel 115200 baud, 10 USB points,
// MTouch mode, 30 mouse hold, COM channel 9600 baud; non-zero preserved bytes so that a
// program that drops them is caught.
const TouchBlock TouchController::kShippedBlock = {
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

// The factory defaults differ from the shipped block in every field, preserved bytes
// included, so that a program that reads one command's block for the other's is caught.
const TouchBlock TouchController::kFactoryBlock = {
    0x6B, 0x11, 0x12, 0x13,  // preserved
    0x80, 0x25, 0x00, 0x00,  // inBaudRate 9600
    0x01,                    // inProtocol
    5,                       // usbPoints
    0x01, 0x01, 0x01,        // rotation, xSwap, ySwap
    0x00,                    // usbReportMode
    20,                      // mouseRightHold
    0x00, 0xC2, 0x01, 0x00,  // comBaudRate 115200
    0x01, 0x01,              // comProtocol, logOn
    0xB6,                    // preserved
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
    on(utility::kLogCommand, [this](std::span<const std::uint8_t> frame) { return logPiece(frame); });
}

std::vector<Report> TouchController::onOutputReport(std::span<const std::uint8_t> report) {
    NoteBootRequest(report);
    return CommandController::onOutputReport(report);
}

std::vector<Report> TouchController::logPiece(std::span<const std::uint8_t> frame) {
    using namespace utility;
    const auto parameters = frame.subspan(4, 4);
    const auto clear = [](std::uint8_t b) { return b == kLogClearParameter; };
    if (std::all_of(parameters.begin(), parameters.end(), clear)) {
        if (replyStatus) {
            eventLog.fill(0);
            ++logClears;
        }
        return {reply(replyStatus)};
    }
    const int block = frame[4] | frame[5] << 8;
    const int piece = frame[6];
    const std::size_t length = frame[7];
    if (block >= logBlocksAnswered) return {};
    if (!replyStatus || block >= kLogBlocks || piece >= kLogPiecesPerBlock || length > LogPieceLength(piece))
        return {reply(0)};
    // Echo of the request's bytes 4-7, then the piece.
    std::array<std::uint8_t, 4 + kLogPieceSize> payload{};
    std::copy(parameters.begin(), parameters.end(), payload.begin());
    const auto start = eventLog.begin() + static_cast<std::ptrdiff_t>(LogPieceOffset(block, piece));
    std::transform(start, start + static_cast<std::ptrdiff_t>(length), payload.begin() + 4, ReverseBits);
    return {reply(kLogPieceStatus, std::span<const std::uint8_t>(payload).first(4 + length))};
}

std::vector<LogRecord> TouchController::SampleLogRecords() {
    constexpr std::size_t kLengths[] = {3, 0, 17, 55, 1, 120, 8, 250, 34, 2};
    std::vector<LogRecord> records;
    std::size_t used = 0;
    for (std::size_t k = 0;; ++k) {
        const std::size_t length = kLengths[k % std::size(kLengths)];
        if (used + length + 7 > utility::kLogSize) return records;
        LogRecord record{static_cast<std::uint8_t>((k * 5 + 1) % 16), {}};
        // Payload bytes stay below 0x55, so no payload holds a marker.
        for (std::size_t j = 0; j < length; ++j)
            record.payload.push_back(static_cast<std::uint8_t>((k * 11 + j * 3) % 0x50));
        records.push_back(std::move(record));
        used += length + 7;
    }
}

utility::LogBuffer TouchController::BuildEventLog(const std::vector<LogRecord>& records) {
    utility::LogBuffer log{};
    std::size_t at = 0;
    for (const LogRecord& record : records) {
        const std::size_t length = record.payload.size();
        if (at + length + 7 > log.size()) break;
        log[at++] = 0x55;
        log[at++] = 0xAA;
        log[at++] = record.endpoint;
        log[at++] = static_cast<std::uint8_t>(length & 0xFF);
        log[at++] = static_cast<std::uint8_t>(length >> 8);
        std::copy(record.payload.begin(), record.payload.end(), log.begin() + static_cast<std::ptrdiff_t>(at));
        at += length;
        log[at++] = 0x55;
        log[at++] = 0xAA;
    }
    return log;
}

}  // namespace orv::sim
