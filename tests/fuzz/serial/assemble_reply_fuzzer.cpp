// Feeds a received byte stream to the serial reply accumulator in reads of the sizes
// the input chooses, one assembling pass after each read, as the receive thread does.
// Aborts when the accumulator holds more than its capacity, a pass hands over a frame
// that is not a well-formed reply, or a bad frame stays to be reported again.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/checksum8.h"
#include "protocol/reply_assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orv;
    if (size < 12) return 0;
    StartEcho echo;
    std::copy_n(data, echo.size(), echo.begin());
    std::span<const std::uint8_t> stream(data + 12, size - 12);

    ReplyAssembler assembler;
    DfuFrame reply{};
    while (!stream.empty()) {
        // The first byte of each read gives its length (up to 255 more bytes).
        const std::size_t n = std::min<std::size_t>(stream[0], stream.size() - 1);
        assembler.Append(stream.subspan(1, n));
        stream = stream.subspan(1 + n);
        // Extra passes without new bytes, as when a port event brings nothing.
        for (int pass = 0; pass < 3; ++pass) {
            const std::size_t before = assembler.FillCount();
            const AssembleResult r = assembler.AssembleReply(echo, reply);
            if (assembler.FillCount() > ReplyAssembler::kCapacity) std::abort();
            if (r.code != assemble::kNothingYet && !r.badChecksum) {
                if (reply[0] != 5 || reply[1] != 'Q' || reply[2] != 'L' || reply[63] != Checksum8(reply.data(), 63))
                    std::abort();
            }
            if (r.code == assemble::kRejected && !r.badChecksum && reply[3] == 0x82) std::abort();
            // A bad frame is reported once: its start byte is gone after the pass.
            if (r.badChecksum && assembler.FillCount() >= before) std::abort();
        }
    }
    return 0;
}
