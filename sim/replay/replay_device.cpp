/*
 * Replays a recorded script. Each ReplayDevice stands for one incarnation of a recorded node and
 * answers each request with the replies of the next exchange in order; ReplayPort does the same
 * for a recorded port. Checked compares every request with the exchange expected next. The first
 * difference, or a request past the end, goes to the shared Referee, which keeps only that first
 * mismatch and calls its onStop callback once; after that every device answers nothing. Recorded
 * delays are scaled by speed, and a recorded leave becomes a ScriptedLeave whose returning device
 * is the node's next incarnation.
 */
#include "sim/replay/replay_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orv::sim::replay {

namespace {

// Two uppercase hex digits after 0x: 10 prints as "0x0A".
std::string HexByte(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// What differs between what was sent and what was recorded; empty when they agree.
std::string Difference(std::span<const std::uint8_t> sent, bool setOutput, const Exchange& recorded) {
    // The transport is compared first, then the first differing byte, then the length. Sending 5
    // bytes against 7 recorded with an equal prefix gives "5 bytes sent, 7 recorded (the first 5
    // agree)".
    const auto how = [](bool byRequest) {
        return byRequest ? std::string("the set-output-report request") : std::string("a write");
    };
    if (setOutput != recorded.setOutput)
        return "sent by " + how(setOutput) + ", the recording has " + how(recorded.setOutput);
    const std::size_t common = std::min(sent.size(), recorded.request.size());
    for (std::size_t i = 0; i < common; ++i)
        if (sent[i] != recorded.request[i])
            return "byte " + std::to_string(i) + " sent " + HexByte(sent[i]) + ", recorded " +
                   HexByte(recorded.request[i]);
    if (sent.size() != recorded.request.size())
        return std::to_string(sent.size()) + " bytes sent, " + std::to_string(recorded.request.size()) +
               " recorded (the first " + std::to_string(common) + " agree)";
    return {};
}

}  // namespace

void Referee::onStop(std::function<void(const Mismatch&)> stop) {
    const std::lock_guard lock(mutex);
    stopped = std::move(stop);
}

void Referee::Replayed() {
    const std::lock_guard lock(mutex);
    ++done;
}

// Only the first mismatch is kept. The callback is copied under the lock and called after it is
// released, so it can use the referee's other methods.
void Referee::Refuse(Mismatch found) {
    std::function<void(const Mismatch&)> stop;
    {
        const std::lock_guard lock(mutex);
        if (mismatch) return;
        mismatch = found;
        stop = stopped;
    }
    if (stop) stop(found);
}

bool Referee::Stopped() const {
    const std::lock_guard lock(mutex);
    return mismatch.has_value();
}

std::optional<Mismatch> Referee::Stop() const {
    const std::lock_guard lock(mutex);
    return mismatch;
}

int Referee::Done() const {
    const std::lock_guard lock(mutex);
    return done;
}

// Without a mismatch this reports progress, such as "replayed 3 of 10 exchanges".
std::string Referee::Summary() const {
    const std::lock_guard lock(mutex);
    if (mismatch) return MismatchText(*mismatch);
    return "replayed " + std::to_string(done) + " of " + std::to_string(total) + " exchanges";
}

std::string MismatchText(const Mismatch& mismatch) {
    // Exchange 0 marks a request past the end of a node's recording, which is how Checked reports
    // it.
    if (mismatch.exchange == 0)
        return "replay stopped: a request to " + mismatch.node + " after the last one recorded for it (" +
               mismatch.text + ")";
    return "replay stopped at exchange " + std::to_string(mismatch.exchange) + " (recording line " +
           std::to_string(mismatch.line) + ", " + mismatch.node + "): " + mismatch.text;
}

ReplayDevice::ReplayDevice(const Script& script, std::size_t node, std::size_t incarnation, Referee& referee,
                           double speed)
    : script(script), node(node), incarnation(incarnation), referee(referee), speed(speed) {}

const DeviceIdentity& ReplayDevice::identity() const {
    return script.nodes[node].incarnations[incarnation].identity;
}

std::vector<Report> ReplayDevice::onOutputReport(std::span<const std::uint8_t> report) {
    return Answer(report, false);
}

std::vector<Report> ReplayDevice::onSetOutputReport(std::span<const std::uint8_t> report) {
    return Answer(report, true);
}

Aftermath ReplayDevice::TakeAftermath() { return std::move(after); }

// Microseconds become milliseconds divided by speed and rounded: 2500 us at speed 2 gives 1.25,
// then 1 ms.
std::chrono::milliseconds ReplayDevice::Scaled(std::chrono::microseconds recorded) const {
    return std::chrono::milliseconds(std::llround(static_cast<double>(recorded.count()) / 1000.0 / speed));
}

namespace {

// The recorded exchange next in line for a request from `where`; nullptr, the replay
// stopped, when there is none or the request differs from it.
const Exchange* Checked(const std::vector<Exchange>& exchanges, std::size_t next, std::span<const std::uint8_t> sent,
                        bool setOutput, const std::string& where, Referee& referee) {
    // Once stopped, later requests go unanswered and record nothing further.
    if (referee.Stopped()) return nullptr;
    if (next >= exchanges.size()) {
        referee.Refuse({0, 0, where, std::to_string(sent.size()) + " bytes sent"});
        return nullptr;
    }
    const Exchange& exchange = exchanges[next];
    if (const std::string difference = Difference(sent, setOutput, exchange); !difference.empty()) {
        referee.Refuse({exchange.number, exchange.line, where, difference});
        return nullptr;
    }
    // Only requests that match are counted toward Done.
    referee.Replayed();
    return &exchange;
}

}  // namespace

std::vector<Report> ReplayDevice::Answer(std::span<const std::uint8_t> report, bool setOutput) {
    // Reset on every request, so a delay or leave from an earlier exchange is not carried forward.
    after = Aftermath{};
    const RecordedNode& recorded = script.nodes[node];
    const Exchange* found =
        Checked(recorded.incarnations[incarnation].exchanges, next, report, setOutput, recorded.node, referee);
    if (!found) return {};
    const Exchange& exchange = *found;
    // The cursor advances only on a match.
    ++next;
    std::vector<Report> replies;
    for (const RecordedReply& reply : exchange.replies) replies.push_back(reply.bytes);
    // Only the first reply's recorded delay is used.
    if (!exchange.replies.empty()) after.replyDelay = Scaled(exchange.replies.front().after);
    if (const auto& leave = exchange.leave) {
        ScriptedLeave scripted;
        scripted.afterReads = leave->afterReads;
        if (leave->returnsAfter) scripted.returnsAfter = Scaled(*leave->returnsAfter);
        // When there is no later incarnation, returnsAs stays empty.
        if (leave->returnsAsNext && incarnation + 1 < recorded.incarnations.size())
            scripted.returnsAs = std::make_unique<ReplayDevice>(script, node, incarnation + 1, referee, speed);
        after.leave = std::move(scripted);
    }
    return replies;
}

ReplayPort::ReplayPort(const Script& script, std::size_t port, Referee& referee)
    : script(script), port(port), referee(referee) {}

// Ports take only writes, return at most the first recorded reply, and have no aftermath.
std::vector<Report> ReplayPort::onOutputReport(std::span<const std::uint8_t> frame) {
    const RecordedPort& recorded = script.ports[port];
    const Exchange* exchange = Checked(recorded.exchanges, next, frame, false, recorded.path, referee);
    if (!exchange) return {};
    ++next;
    if (exchange->replies.empty()) return {};
    return {exchange->replies.front().bytes};
}

void PlugReplay(DeviceBus& bus, const Script& script, Referee& referee, double speed) {
    for (std::size_t node = 0; node < script.nodes.size(); ++node) {
        // Only incarnation 0 of each node starts on the bus; later incarnations appear through
        // recorded leaves.
        auto device = std::make_unique<ReplayDevice>(script, node, 0, referee, speed);
        const std::string& port = script.nodes[node].port;
        try {
            bus.plug(std::move(device), port);
        } catch (const std::invalid_argument&) {
            // Collections of one composite device share their socket: the later ones get their own.
            bus.plug(std::make_unique<ReplayDevice>(script, node, 0, referee, speed));
        }
    }
}

}  // namespace orv::sim::replay
