// The two primitives every CommandFrame goes through: SendFrame (200 ms) and
// ReadStatus (1000 ms), with the shared frame and reply buffers.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "link/hid_link.h"

namespace orv::utility {

inline constexpr std::uint8_t kNoReply = 254;

// A command counts as answered when a reply came in time with a status other than 0.
constexpr bool Answered(std::uint8_t status) { return status != 0 && status != kNoReply; }

class FramePort {
public:
    static constexpr std::chrono::milliseconds kSendTimeout{200};
    static constexpr std::chrono::milliseconds kStatusTimeout{1000};

    explicit FramePort(HidLink& link) : link(link) {}

    // Writes commandFrame whole, whatever its form.
    bool SendFrame() { return link.WriteReport(kSendTimeout, commandFrame); }
    // Reads one report into replyFrame; its status byte, or nothing when none came.
    std::optional<std::uint8_t> ReadReply() {
        if (!link.ReadReport(kStatusTimeout, replyFrame)) return std::nullopt;
        return replyFrame[3];
    }
    // ReadReply's status, or kNoReply.
    std::uint8_t ReadStatus() { return ReadReply().value_or(kNoReply); }
    void Clear() {
        commandFrame.fill(0);
        replyFrame.fill(0);
    }
    // Held by whoever builds and sends frames while the chase worker may run: the
    // worker holds it for each whole step, so no other send overlaps a step.
    std::unique_lock<std::mutex> Exclusive() { return std::unique_lock(exchange); }

    Frame commandFrame{};
    Frame replyFrame{};

private:
    HidLink& link;
    std::mutex exchange;
};

}  // namespace orv::utility
