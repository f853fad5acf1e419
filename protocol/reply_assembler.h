// The serial link's reply accumulator: bytes from the port collect here until a whole
// reply frame can be found, checked and handed over, one frame per pass.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "protocol/dfu_frame.h"

namespace orv {

namespace assemble {
constexpr std::uint8_t kNothingYet = 255;  // no complete frame yet
constexpr std::uint8_t kRejected = 254;    // a frame was rejected
}  // namespace assemble

struct AssembleResult {
    // kNothingYet, kRejected, or the code of the good reply now in the reply buffer.
    std::uint8_t code = assemble::kNothingYet;
    // The rejected frame failed its checksum (reported before the rejection itself).
    bool badChecksum = false;
};

// The start parameters a start reply (0x81) must repeat: bytes 4-15 of the start frame.
using StartEcho = std::array<std::uint8_t, dfu::kStartEchoLength>;

class ReplyAssembler {
public:
    static constexpr std::size_t kCapacity = 1024;

    // Appends received bytes. When they do not all fit, the oldest bytes held give way
    // (a reply in progress is at the end); returns how many were dropped.
    std::size_t Append(std::span<const std::uint8_t> bytes);

    // One pass: finds the first frame start (5, 'Q', 'L'), drops what is before it,
    // and when 64 bytes follow, checks and classifies that frame. A frame with a wrong
    // checksum is reported once and its start byte dropped, so the search goes on
    // after it; when another start lies inside its 64 bytes, the first start was stray
    // and is dropped without a report. Every other complete frame is copied into reply
    // and dropped.
    AssembleResult AssembleReply(const StartEcho& echo, DfuFrame& reply);

    std::size_t FillCount() const { return fillCount; }
    std::span<const std::uint8_t> Held() const { return {accumulator.data(), fillCount}; }

private:
    // The first frame start at or after from; fillCount - 1 when there is none.
    std::size_t FindStart(std::size_t from) const;
    void Drop(std::size_t count);

    std::array<std::uint8_t, kCapacity> accumulator{};
    std::size_t fillCount = 0;
};

}  // namespace orv
