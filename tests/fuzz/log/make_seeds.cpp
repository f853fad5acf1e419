// Writes the fuzzer's seed corpus: log files captured piece by piece from the virtual
// touch controller, as the utility captures them, and the diagnosis tests' example log.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sim/models/touch_controller.h"
#include "protocol/log_file.h"
#include "protocol/log_pieces.h"

namespace {

using namespace orv::utility;

// Every piece the controller answers, at its offset; blocks from `answered` on stay zero.
LogBuffer Capture(orv::sim::TouchController& controller, int answered) {
    controller.logBlocksAnswered = answered;
    LogBuffer captured{};
    for (int block = 0; block < kLogBlocks; ++block) {
        for (int piece = 0; piece < kLogPiecesPerBlock; ++piece) {
            // The four parameter bytes are the block, a zero, the piece and that piece's length,
            // in that order.
            const std::vector<std::uint8_t> parameters = {static_cast<std::uint8_t>(block), 0,
                                                          static_cast<std::uint8_t>(piece),
                                                          static_cast<std::uint8_t>(LogPieceLength(piece))};
            const auto replies = controller.onOutputReport(orv::sim::MakeCommandFrame(0x76, kLogCommand, parameters));
            // A missing reply, or a status byte at index 3 other than kLogPieceStatus, leaves that
            // piece as the zeros it started with.
            if (replies.empty() || replies[0][3] != kLogPieceStatus) continue;
            std::copy_n(replies[0].begin() + kLogPieceReplyOffset, LogPieceLength(piece),
                        captured.begin() + static_cast<std::ptrdiff_t>(LogPieceOffset(block, piece)));
        }
    }
    return captured;
}

// keep cuts the encoded file to its first bytes; capture_short keeps 3000 of them, and the default
// keeps the whole file.
std::vector<std::uint8_t> FileBytes(const LogBuffer& captured, std::size_t keep = kLogFileSize) {
    const LogFileBytes file = EncodeLogFile(captured);
    return {file.begin(), file.begin() + static_cast<std::ptrdiff_t>(keep)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    orv::sim::TouchController controller;
    const LogBuffer full = Capture(controller, kLogBlocks);
    // The same controller serves every capture; Capture sets logBlocksAnswered anew each time, so
    // this one answers only the first two blocks.
    const LogBuffer twoBlocks = Capture(controller, 2);

    // The example log: 55 AA 03 02 00 11 22 55 AA, as the controller delivers it.
    LogBuffer example{};
    const std::uint8_t exampleBytes[] = {0x55, 0xAA, 0x03, 0x02, 0x00, 0x11, 0x22, 0x55, 0xAA};
    // Stored bit-reversed, the form the controller delivers; every byte past the nine stays zero.
    std::transform(std::begin(exampleBytes), std::end(exampleBytes), example.begin(), ReverseBits);

    // Sent only after full and twoBlocks are taken, so whatever this command does to the
    // controller shows in cleared alone; its replies are dropped.
    controller.onOutputReport(orv::sim::MakeCommandFrame(0x76, kLogCommand, std::vector<std::uint8_t>(4, 0xFF)));
    const LogBuffer cleared = Capture(controller, kLogBlocks);

    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds = {
        {"capture_full", FileBytes(full)},
        {"capture_two_blocks", FileBytes(twoBlocks)},
        {"capture_cleared", FileBytes(cleared)},
        {"capture_short", FileBytes(full, 3000)},
        {"example", FileBytes(example)},
    };
    // The folder must already exist; a failed open or write leaves the stream failed and stops the
    // run with 1.
    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
