// The production record a virtual controller keeps, and its side of the record
// commands: READY with four challenges and the record length, the two opening steps,
// the unlock that passes only for RecordMix answers to the challenges and the time
// fields sent, piece reads and writes, the closing step and the final command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv::sim {

class RecordStore {
public:
    static constexpr std::array<std::uint8_t, 8> kCodes{0x00, 0x11, 0x50, 0x08, 0x1E, 0x1F, 0x51, 0x6F};
    static constexpr std::size_t kPieceSize = 55;

    // What a command gets back: a reply with this status and payload from byte 4.
    struct Answer {
        std::uint8_t status = 0;
        std::array<std::uint8_t, 60> payload{};
    };

    explicit RecordStore(std::size_t length = 256);

    // A record of this many bytes with the factory content.
    void setLength(std::size_t length);
    // One addressed frame with a record code; nullopt for no reply (the final command).
    // Out of sequence or malformed requests get status 0.
    std::optional<Answer> take(std::span<const std::uint8_t> frame);

    bool unlocked() const { return stage == Stage::Unlocked; }

    std::vector<std::uint8_t> bytes;  // the record
    std::array<std::uint32_t, 4> challenges{0x13579BDF, 0x2468ACE0, 0x0F1E2D3C, 0x4B5A6978};
    std::size_t writes = 0;  // write pieces stored

private:
    enum class Stage { Closed, Ready, OpenOne, OpenTwo, Unlocked };

    Answer ready();
    bool unlockMatches(std::span<const std::uint8_t> frame) const;
    std::optional<Answer> piece(std::span<const std::uint8_t> frame, bool write);

    Stage stage = Stage::Closed;
};

}  // namespace orv::sim
