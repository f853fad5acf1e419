/*
 * Addressed-frame controller: the constructor registers a record-store handler for each
 * RecordStore code, and subclasses then register their own codes with on(). onOutputReport logs
 * every report, drops any that fail the length, address, magic or checksum test, and passes the
 * rest to the handler for byte 3. Handlers build their answers with reply().
 */
#include "sim/models/command_controller.h"

#include <algorithm>

#include "protocol/checksum8.h"
#include "protocol/command_frame.h"

namespace orv::sim {

CommandController::CommandController(DeviceIdentity identity, std::uint8_t frameAddress,
                                     std::uint8_t replyAddress)
    : id(std::move(identity)), address(frameAddress), replyAddr(replyAddress) {
    // Because on() assigns into the map, a subclass that later registers one of these codes
    // replaces the record handler for it.
    for (std::uint8_t code : RecordStore::kCodes)
        on(code, [this](std::span<const std::uint8_t> frame) { return recordReply(frame); });
}

std::vector<Report> CommandController::recordReply(std::span<const std::uint8_t> frame) {
    const auto answer = record.take(frame);
    if (!answer) return {};
    // With replyStatus 0 the reply carries status 0 whatever the store answered; an empty answer
    // from the store means no reply at all.
    return {reply(replyStatus ? answer->status : 0, answer->payload)};
}

std::vector<Report> CommandController::onOutputReport(std::span<const std::uint8_t> report) {
    // Logged before any check, so received() also shows frames that get no reply.
    log.emplace_back(report.begin(), report.end());
    if (report.size() != kFrameLength || report[0] != address || report[1] != kMagicQ ||
        report[2] != kMagicL || report[63] != Checksum8(report.first(63)))
        return {};
    const auto handler = handlers.find(report[3]);
    if (handler == handlers.end()) return {};
    return handler->second(report);
}

Report CommandController::reply(std::uint8_t status, std::span<const std::uint8_t> payload) const {
    Report frame(kFrameLength, 0);
    frame[0] = replyAddr;
    frame[1] = kMagicQ;
    frame[2] = kMagicL;
    frame[3] = status;
    // At most 60 payload bytes fit after the four header bytes; a longer payload is cut, and a
    // shorter one leaves the remaining bytes zero.
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), kFrameLength - 4), frame.begin() + 4);
    return frame;
}

Report MakeCommandFrame(std::uint8_t address, std::uint8_t code, std::span<const std::uint8_t> parameters) {
    Frame frame;
    utility::BuildAddressedFrame(frame, address, code, parameters);
    return Report(frame.begin(), frame.end());
}

}  // namespace orv::sim
