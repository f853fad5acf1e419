// Feeds arbitrary log file contents to the decoding and both diagnosis texts, and checks
// what the texts must hold whatever the file.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "protocol/diagnose_format.h"
#include "protocol/log_file.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orv::utility;
    const std::span<const std::uint8_t> file(data, size);
    const LogBuffer log = DecodeLogFile(file);

    // Decoding is the exact inverse of writing what the controller delivers.
    LogBuffer delivered{};
    for (std::size_t i = 0; i < kLogSize; ++i) delivered[i] = ReverseBits(log[i]);
    const LogFileBytes written = EncodeLogFile(delivered);
    for (std::size_t i = 0; i < kLogSize; ++i) Require(written[i] == (i < size ? data[i] : 0));

    // The dump covers every position once: "XX " per byte, CR LF per marker.
    const std::string dump = FormatHexDump(log);
    std::size_t covered = 0;
    for (std::size_t i = 0; i < dump.size();) {
        if (dump[i] == '\r') {
            Require(i + 1 < dump.size() && dump[i + 1] == '\n');
            covered += 2;
        } else {
            Require(i + 2 < dump.size() && HexDigit(dump[i]) && HexDigit(dump[i + 1]) && dump[i + 2] == ' ');
            covered += 1;
        }
        i += 2 + (dump[i] != '\r');
    }
    Require(covered == kLogSize);

    // Every record line is CR LF, "EP", an endpoint character, a space, four hex digits,
    // ": " and whole "XX " payload bytes; a record needs at least its 7 bytes.
    const std::string list = FormatRecordList(log);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < list.size();) {
        Require(list.compare(i, 4, "\r\nEP") == 0 && i + 12 <= list.size());
        Require(list[i + 4] >= '0' && list[i + 4] <= '?' && list[i + 5] == ' ');
        for (std::size_t d = 6; d < 10; ++d) Require(HexDigit(list[i + d]));
        Require(list.compare(i + 10, 2, ": ") == 0);
        const std::size_t length = std::stoul(list.substr(i + 6, 4), nullptr, 16);
        i += 12;
        std::size_t payload = 0;
        while (i < list.size() && list[i] != '\r') {
            Require(i + 2 < list.size() && HexDigit(list[i]) && HexDigit(list[i + 1]) && list[i + 2] == ' ');
            i += 3;
            ++payload;
        }
        // The payload is printed whole or not at all.
        Require(payload == 0 || payload == length);
        ++lines;
    }
    Require(lines <= (kLogSize + 6) / 7);
    return 0;
}
