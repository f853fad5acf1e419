/*
 * Runs the parameter read, save, default and switch operations on the connected controller. Each
 * builds its Result through the local Run, which counts the link's bytes moved since it was made
 * and clears the step on success, and tells boxes through Tell, which also keeps them in told.
 * RestoreDefaultParameters chains the default read with SaveParameters and takes over the save's
 * notices.
 */
#include "engine/utility/parameters.h"

#include <algorithm>
#include <array>

#include "engine/utility/command.h"
#include "protocol/command_frame.h"

namespace orv::engine {

namespace {

using utility::TouchParameterBlock;
using utility::ZoneBrightnessBlock;

constexpr std::uint8_t kSaveParameters = 0x6B;
constexpr std::uint8_t kSwitch = 0x13;

const Notice kConnectFirst{"Please Connect Device First~", "Operate Failed  :(", Notice::Face::Plain};
const Notice kSaveFailed{"Save Failed  :(  \r\nPlease Connect Device First~", "Save Failed  :(", Notice::Face::Plain};
const Notice kSaveDone{"Save Successed  :)", "Save Successed  :)", Notice::Face::Plain};
const Notice kSwitchFailed{"Switch Failed  :(  \r\nPlease Connect Device First~", "Switch Failed  :(", Notice::Face::Plain};
const Notice kSwitchDone{"Switch Successed  :)", "Switch Successed  :)", Notice::Face::Plain};

void Tell(Result& result, Events& events, const Notice& notice) {
    result.told.push_back(notice);
    events.Tell(notice);
}

// The verdict, step and bytes moved of one operation on the link.
class Run {
public:
    // Bytes are counted from construction, so a Run must be made before the operation's first
    // send.
    explicit Run(const HidLink& link) : link(link), bytesBefore(link.Tally().bytesMoved) {}
    Result& Finish(Verdict verdict, const char* step = "") {
        result.verdict = verdict;
        // A successful result always has an empty step, whatever step is passed.
        result.step = verdict == Verdict::Success ? "" : step;
        result.bytesMoved = link.Tally().bytesMoved - bytesBefore;
        return result;
    }
    Result result;

private:
    const HidLink& link;
    std::uint64_t bytesBefore;
};

// reply starts past the reply frame's first four bytes; each block decodes from its own size taken
// off the front.
ParameterBlock Decode(const utility::Controller& controller, std::span<const std::uint8_t> reply) {
    if (controller.Touch()) return TouchParameterBlock::Decode(reply.first<TouchParameterBlock::kSize>());
    return ZoneBrightnessBlock::Decode(reply.first<ZoneBrightnessBlock::kSize>());
}

// The defaults' reply taken into current: a touch block keeps offsets 0-3 and takes 4-21.
ParameterBlock TakeDefaults(const ParameterBlock& current, std::span<const std::uint8_t> reply) {
    // Example: for a touch block the current block's bytes 0-3 stay and reply frame bytes 8-25
    // overwrite its bytes 4-21; an LED block ignores current and is taken whole from reply frame
    // byte 4 on.
    if (const auto* touch = std::get_if<TouchParameterBlock>(&current)) {
        std::array<std::uint8_t, TouchParameterBlock::kSize> bytes{};
        touch->Encode(std::span(bytes));
        std::copy(reply.begin() + 8, reply.begin() + 26, bytes.begin() + 4);
        return TouchParameterBlock::Decode(std::span<const std::uint8_t, TouchParameterBlock::kSize>(bytes));
    }
    return ZoneBrightnessBlock::Decode(reply.subspan(4).first<ZoneBrightnessBlock::kSize>());
}

}  // namespace

ParameterResult ReadParameters(utility::Controller& controller, Events& events) {
    Run run(controller.link);
    // The default block is asked for first; its reply is overwritten by the read that follows.
    const CommandReply defaults = SendCommand(controller, utility::kReadDefaultParameters);
    if (!defaults.sent) Tell(run.result, events, kConnectFirst);  // the default block is not used here
    const Verdict defaultsVerdict = VerdictOf(defaults, controller.link);

    const CommandReply read = SendCommand(controller, utility::kReadParameters);
    // When neither command goes out, the connect-first box is told twice, once per unsent command.
    if (!read.sent) Tell(run.result, events, kConnectFirst);
    // A default block that never came closed the link: that is why the read did not go out.
    const bool closedByDefaults = !read.sent && defaults.sent && !defaults.status;
    // Example: defaults sent but no report, then the read not sent: the verdict is the defaults',
    // NotAnswered when that was a timeout.
    const Verdict verdict = closedByDefaults ? defaultsVerdict : VerdictOf(read, controller.link);
    if (verdict != Verdict::Success) return {run.Finish(verdict, "read"), std::nullopt};
    // The block starts after the reply frame's first four bytes.
    const auto reply = std::span<const std::uint8_t>(controller.frames.replyFrame).subspan(4);
    return {run.Finish(Verdict::Success), Decode(controller, reply)};
}

Result SaveParameters(utility::Controller& controller, const ParameterBlock& block, Events& events) {
    Run run(controller.link);
    // Sized for the touch block; an LED block uses only its first ZoneBrightnessBlock::kSize
    // bytes.
    std::array<std::uint8_t, TouchParameterBlock::kSize> bytes{};
    std::span<const std::uint8_t> encoded;
    if (const auto* touch = std::get_if<TouchParameterBlock>(&block)) {
        touch->Encode(std::span(bytes));
        encoded = bytes;
    } else {
        std::get<ZoneBrightnessBlock>(block).Encode(std::span(bytes).first<ZoneBrightnessBlock::kSize>());
        encoded = std::span(bytes).first(ZoneBrightnessBlock::kSize);
    }
    const CommandReply saved = SendCommand(controller, kSaveParameters, encoded);
    // An unsent frame tells the failure box, an unanswered one tells nothing, and only success
    // tells the done box.
    if (!saved.sent) Tell(run.result, events, kSaveFailed);
    const Verdict verdict = VerdictOf(saved, controller.link);
    if (verdict == Verdict::Success) Tell(run.result, events, kSaveDone);
    return run.Finish(verdict, "save");
}

ParameterResult RestoreDefaultParameters(utility::Controller& controller, const ParameterBlock& current,
                                         Events& events) {
    Run run(controller.link);
    const CommandReply defaults = SendCommand(controller, utility::kReadDefaultParameters);
    if (!defaults.sent) Tell(run.result, events, kConnectFirst);
    const Verdict read = VerdictOf(defaults, controller.link);
    // Without the defaults, current itself is saved unchanged.
    const ParameterBlock block =
        read == Verdict::Success ? TakeDefaults(current, controller.frames.replyFrame) : current;

    // The save runs either way and tells its own boxes; they are copied into this run's told
    // afterwards.
    const Result saved = SaveParameters(controller, block, events);
    run.result.told.insert(run.result.told.end(), saved.told.begin(), saved.told.end());
    // Without the defaults the operation did not do what it was asked, whatever the save did.
    if (read != Verdict::Success) return {run.Finish(read, "defaults"), block};
    // Otherwise the save's verdict stands at step save; bytesMoved covers both commands, since run
    // was made before the first.
    return {run.Finish(saved.verdict, "save"), block};
}

Result SwitchTouchController(utility::Controller& controller, Events& events) {
    Run run(controller.link);
    // Checked before any send, so an LED controller moves no bytes and is told nothing.
    if (!controller.Touch()) return run.Finish(Verdict::NoDevice, "kind");
    const CommandReply switched = SendCommand(controller, kSwitch);
    if (!switched.sent) Tell(run.result, events, kSwitchFailed);
    const Verdict verdict = VerdictOf(switched, controller.link);
    if (verdict == Verdict::Success) Tell(run.result, events, kSwitchDone);
    return run.Finish(verdict, "switch");
}

}  // namespace orv::engine
