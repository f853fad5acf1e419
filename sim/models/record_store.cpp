/*
 * Simulates the controller side of the record commands: a byte record seeded with factory content,
 * and a stage machine that take() walks through READY, two opening steps and an unlock before
 * piece reads and writes are let through. Frame byte 3 selects the command, and every step checks
 * the stage left by the one before, so a session must run READY, 0x11, 0x50, 0x08 in that order. A
 * step out of order answers status 0 and drops the stage to Closed, so the sequence has to restart
 * from READY.
 */
#include "sim/models/record_store.h"

#include <algorithm>

#include "protocol/record_mix.h"

namespace orv::sim {

namespace {

// The bytes a READY frame must carry from byte 4; any other bytes get a status-0 answer and leave
// the stage unchanged.
constexpr std::uint8_t kReadyText[] = {'R', 'E', 'A', 'D', 'Y'};

// A factory record: a few preserved bytes and four part words, the rest zero.
constexpr std::uint8_t kFactoryHead[] = {
    0x4F, 0x52, 0x56, 0x01, 0x00, 0x00, 0x5A, 0xA5,  // preserved
    0x01, 0xA0, 0x65, 0x29, 0, 0, 0, 0,              // part word 1 0x2965A001
    0x18, 0x06, 0x22, 0x20, 0, 0, 0, 0,              // part word 2 0x20220618
    0x03, 0x00, 0x00, 0x00, 0, 0, 0, 0,              // part word 3
    0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0,              // part word 4
};

// Little-endian read of four frame bytes; the top byte is cast first so the shift into bit 31
// stays unsigned.
std::uint32_t Word32(std::span<const std::uint8_t> frame, std::size_t at) {
    return frame[at] | frame[at + 1] << 8 | frame[at + 2] << 16 | static_cast<std::uint32_t>(frame[at + 3]) << 24;
}

// Little-endian write, the inverse of Word32: 0x2965A001 is stored as 01 A0 65 29.
void Put32(std::array<std::uint8_t, 60>& payload, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) payload[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

RecordStore::RecordStore(std::size_t length) { setLength(length); }

// A length shorter than the 40-byte factory head keeps only its leading bytes; with 256 the head
// fills bytes 0-39 and the rest stay zero. Resetting the stage to Closed ends any open session.
void RecordStore::setLength(std::size_t length) {
    bytes.assign(length, 0);
    std::copy_n(std::begin(kFactoryHead), std::min(length, std::size(kFactoryHead)), bytes.begin());
    stage = Stage::Closed;
}

std::optional<RecordStore::Answer> RecordStore::take(std::span<const std::uint8_t> frame) {
    // A step succeeds only when the stage equals `from`; otherwise the stage falls to Closed and
    // the status is 0. For example, 0x50 while Ready answers 0 and closes.
    const auto advance = [this](Stage from, Stage to, std::uint8_t status) {
        const bool inOrder = stage == from;
        stage = inOrder ? to : Stage::Closed;
        return Answer{inOrder ? status : std::uint8_t{0}, {}};
    };
    switch (frame[3]) {
    case 0x00:
        if (!std::equal(std::begin(kReadyText), std::end(kReadyText), frame.begin() + 4)) return Answer{};
        return ready();
    case 0x11:
        return advance(Stage::Ready, Stage::OpenOne, 0x91);
    case 0x50:
        return advance(Stage::OpenOne, Stage::OpenTwo, 0xD0);
    case 0x08: {
        // A failed unlock closes the session even when it arrives in OpenTwo, because the target
        // stage becomes Closed and the status 0.
        const bool matches = unlockMatches(frame);
        return advance(Stage::OpenTwo, matches ? Stage::Unlocked : Stage::Closed, matches ? 0x88 : 0);
    }
    case 0x1E:
        return piece(frame, false);
    case 0x1F:
        return piece(frame, true);
    case 0x51:
        return advance(Stage::Unlocked, Stage::Closed, 0xD1);
    default:  // the final command ends any session and is not answered
        stage = Stage::Closed;
        return std::nullopt;
    }
}

// READY is accepted in any stage and always restarts the sequence.
RecordStore::Answer RecordStore::ready() {
    stage = Stage::Ready;
    Answer answer{0x80, {}};
    // Reply bytes 11-26 and 35-38; the payload starts at reply byte 4.
    for (std::size_t k = 0; k < challenges.size(); ++k) Put32(answer.payload, 7 + 4 * k, challenges[k]);
    Put32(answer.payload, 31, static_cast<std::uint32_t>(bytes.size()));
    return answer;
}

// All four must hold: frame bytes 4+4k echo challenge k, and bytes 28+4k equal RecordMix of that
// challenge with the 16-bit field at bytes 20+2k. The first failure returns false.
bool RecordStore::unlockMatches(std::span<const std::uint8_t> frame) const {
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint16_t field = static_cast<std::uint16_t>(frame[20 + 2 * k] | frame[21 + 2 * k] << 8);
        if (Word32(frame, 4 + 4 * k) != challenges[k] || Word32(frame, 28 + 4 * k) != RecordMix(challenges[k], field))
            return false;
    }
    return true;
}

// Frame byte 6 picks a 55-byte piece. With a 256-byte record, index 4 covers bytes 220-255 (36
// bytes), and index 5 starts past the end, so the request is refused. Bytes 4-5 must equal the low
// 16 bits of the record length, and byte 7 the exact piece length.
std::optional<RecordStore::Answer> RecordStore::piece(std::span<const std::uint8_t> frame, bool write) {
    const std::size_t length = bytes.size();
    const std::size_t index = frame[6];
    const std::size_t first = index * kPieceSize;
    const std::size_t pieceLength = std::min(kPieceSize, length > first ? length - first : 0);
    const bool valid = stage == Stage::Unlocked && static_cast<std::size_t>(frame[4] | frame[5] << 8) == (length & 0xFFFF) &&
                       pieceLength != 0 && frame[7] == pieceLength;
    if (!valid) return Answer{};
    // The reply status is the command code with the top bit set (0x1E answers 0x9E), followed by
    // the echoed request bytes 4-7.
    Answer answer{static_cast<std::uint8_t>(frame[3] | 0x80), {}};
    std::copy_n(frame.begin() + 4, 4, answer.payload.begin());
    if (write) {
        std::copy_n(frame.begin() + 8, pieceLength, bytes.begin() + static_cast<std::ptrdiff_t>(first));
        ++writes;
    } else {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(first), pieceLength, answer.payload.begin() + 4);
    }
    return answer;
}

}  // namespace orv::sim
