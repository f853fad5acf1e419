#include "protocol/reply_assembler.h"

#include <algorithm>
#include <cstring>

#include "protocol/checksum8.h"

namespace orv {

std::size_t ReplyAssembler::Append(std::span<const std::uint8_t> bytes) {
    std::size_t dropped = 0;
    if (bytes.size() > kCapacity) {
        dropped = bytes.size() - kCapacity;
        bytes = bytes.last(kCapacity);
    }
    const std::size_t overflow = fillCount + bytes.size() > kCapacity ? fillCount + bytes.size() - kCapacity : 0;
    Drop(overflow);
    std::copy(bytes.begin(), bytes.end(), accumulator.begin() + static_cast<std::ptrdiff_t>(fillCount));
    fillCount += bytes.size();
    return dropped + overflow;
}

void ReplyAssembler::Drop(std::size_t count) {
    count = std::min(count, fillCount);
    std::memmove(accumulator.data(), accumulator.data() + count, fillCount - count);
    fillCount -= count;
}

std::size_t ReplyAssembler::FindStart(std::size_t from) const {
    // A start may begin at any held byte but the last; one cut off by the end of
    // what is held (5, 'Q') counts, so the rest of it is awaited.
    const auto startsAt = [&](std::size_t i) {
        return accumulator[i] == dfu::kStartByte && accumulator[i + 1] == dfu::kMagic0 &&
               (i + 2 == fillCount || accumulator[i + 2] == dfu::kMagic1);
    };
    std::size_t start = from;
    while (start + 1 < fillCount && !startsAt(start)) ++start;
    return start;
}

AssembleResult ReplyAssembler::AssembleReply(const StartEcho& echo, DfuFrame& reply) {
    using assemble::kRejected;
    for (;;) {
        if (fillCount < 64) return {};
        const std::size_t start = FindStart(0);
        if (start + 1 == fillCount) {
            // No start: keep the last byte only when it may begin one.
            Drop(accumulator[start] == dfu::kStartByte ? start : fillCount);
            return {};
        }
        Drop(start);
        if (fillCount < 64) return {};
        if (Checksum8(accumulator.data(), 63) == accumulator[63]) break;
        // Another start inside these 64 bytes: the first was stray bytes that looked
        // like a start, not a frame. Go on from the inner one in this same pass, so a
        // reply right behind stray bytes is not lost.
        if (const std::size_t inner = FindStart(1); inner < 64 && inner + 1 < fillCount) {
            Drop(inner);
            continue;
        }
        Drop(1);
        return {kRejected, true};
    }

    std::copy_n(accumulator.begin(), 64, reply.begin());
    Drop(64);

    const std::uint8_t code = reply[3];
    switch (code) {
    case 0x80:
        return {std::memcmp(reply.data() + 4, "READY", 5) == 0 ? code : kRejected, false};
    case 0x81:
        return {std::equal(echo.begin(), echo.end(), reply.begin() + dfu::kStartEchoAt) ? code : kRejected,
                false};
    case 0x82:
    case 0x83:
    case 0x84:
    case 0x90:
        return {code, false};
    default:
        return {kRejected, false};
    }
}

}  // namespace orv
