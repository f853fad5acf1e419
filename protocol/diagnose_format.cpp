/*
 * Turns a decoded 4096-byte log into text by scanning for the two-byte record marker 0x55 0xAA.
 * FormatHexDump prints every byte in hex and replaces each marker with a line break.
 * FormatRecordList skips bytes up to a marker, reads a five-byte header (marker, endpoint,
 * little-endian length) and prints the payload only when another marker closes it.
 */
#include "protocol/diagnose_format.h"

namespace orv::utility {

namespace {

constexpr std::uint8_t kMarkerFirst = 0x55;
constexpr std::uint8_t kMarkerSecond = 0xAA;
constexpr std::size_t kHeaderSize = 5;  // marker, endpoint, 16-bit length

// A marker needs both of its bytes inside the log; one at 4095 has no second byte.
bool MarkerAt(const LogBuffer& log, std::size_t i) {
    // i + 1 < kLogSize is tested first, so log[i + 1] is never read past the end.
    return i + 1 < kLogSize && log[i] == kMarkerFirst && log[i + 1] == kMarkerSecond;
}

void AppendHex(std::string& out, std::uint8_t byte) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

}  // namespace

bool BeginsWithMarker(const LogBuffer& log) { return MarkerAt(log, 0); }

std::string FormatHexDump(const LogBuffer& log) {
    std::string out;
    out.reserve(kLogSize * 3);
    for (std::size_t i = 0; i < kLogSize;) {
        if (MarkerAt(log, i)) {
            out += "\r\n";
            i += 2;
        } else {
            AppendHex(out, log[i]);
            out += ' ';
            i += 1;
        }
    }
    return out;
}

std::string FormatRecordList(const LogBuffer& log) {
    std::string out;
    for (std::size_t i = 0; i < kLogSize;) {
        if (!MarkerAt(log, i)) {
            i += 1;
            continue;
        }
        if (i + kHeaderSize > kLogSize) break;  // header cut off: nothing to print
        const std::uint8_t endpoint = log[i + 2];
        // E.g. header 0x55 0xAA 0x01 0x03 0x00 gives length 3 and prints "EP1 0003: "; end is then
        // i + 8, and the payload prints only if bytes i+8 and i+9 are 0x55 0xAA.
        const std::size_t length = log[i + 3] | static_cast<std::size_t>(log[i + 4]) << 8;
        out += "\r\nEP";
        out += static_cast<char>('0' + (endpoint & 0x0F));
        out += ' ';
        AppendHex(out, log[i + 4]);
        AppendHex(out, log[i + 3]);
        out += ": ";
        const std::size_t end = i + kHeaderSize + length;
        if (length != 0 && MarkerAt(log, end)) {
            for (std::size_t p = i + kHeaderSize; p < end; ++p) {
                AppendHex(out, log[p]);
                out += ' ';
            }
        }
        // Jumps past the closing marker whether or not the payload printed; an end past the log
        // stops the loop.
        i = end + 2;
    }
    return out;
}

}  // namespace orv::utility
