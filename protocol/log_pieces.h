// How the 4096-byte log travels from the controller: 4 blocks of 1024 bytes, each in
// 19 pieces of 55 bytes but the last of 34, read with command 0x0C.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/log_file.h"

namespace orv::utility {

inline constexpr std::uint8_t kLogCommand = 0x0C;
inline constexpr std::uint8_t kLogPieceStatus = 0x8C;  // a piece follows in the reply
inline constexpr std::size_t kLogPieceReplyOffset = 8;  // where the reply carries the piece
inline constexpr std::uint8_t kLogClearParameter = 0xFF;  // bytes 4-7 of the clear frame

inline constexpr int kLogBlocks = 4;
inline constexpr std::size_t kLogBlockSize = 1024;
inline constexpr int kLogPiecesPerBlock = 19;
inline constexpr std::size_t kLogPieceSize = 55;
inline constexpr std::size_t kLogLastPieceSize = 34;
static_assert((kLogPiecesPerBlock - 1) * kLogPieceSize + kLogLastPieceSize == kLogBlockSize);
static_assert(kLogBlocks * kLogBlockSize == kLogSize);

constexpr std::size_t LogPieceLength(int piece) {
    return piece == kLogPiecesPerBlock - 1 ? kLogLastPieceSize : kLogPieceSize;
}

// Where piece p of block b lands in the log.
constexpr std::size_t LogPieceOffset(int block, int piece) {
    return static_cast<std::size_t>(block) * kLogBlockSize + static_cast<std::size_t>(piece) * kLogPieceSize;
}

}  // namespace orv::utility
