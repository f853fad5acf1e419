/*
 * Sends one addressed command through the controller's shared frame buffers and turns how its
 * reply ended, with the link's last failure, into a verdict.
 */
#include "engine/utility/command.h"

#include "protocol/command_frame.h"

namespace orv::engine {

CommandReply SendCommand(utility::Controller& controller, std::uint8_t code, std::span<const std::uint8_t> parameters) {
    utility::FramePort& frames = controller.frames;
    utility::BuildAddressedFrame(frames.commandFrame, controller.frameAddress, code, parameters);
    if (!frames.SendFrame()) return {};
    return {true, frames.ReadReply()};
}

Verdict VerdictOf(const CommandReply& reply, const HidLink& link) {
    if (!reply.sent) return Verdict::Failed;
    // No report came: a timeout counts as unanswered, any other link failure as failed.
    if (!reply.status)
        return link.Tally().lastFailure == platform::HidStatus::Timeout ? Verdict::NotAnswered : Verdict::Failed;
    return utility::Answered(*reply.status) ? Verdict::Success : Verdict::NotAnswered;
}

}  // namespace orv::engine
