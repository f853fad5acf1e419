/*
 * Reads and writes the 256-byte production record at fixed offsets: 32- and 16-bit little-endian
 * words and NUL-ended texts. ConsistencyCheck recomputes each serial word as RecordMix of its part
 * word and one stored time field, then compares it with the stored serial word. RecordLines
 * formats part words, serial words, date, PC address with the caller's validity byte, and the two
 * texts into six display lines.
 */
#include "protocol/record_data.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "protocol/record_mix.h"

namespace orv::utility {

namespace {

// When all four part words hold this value, the record counts as erased.
constexpr std::uint32_t kErasedPartWord = 0x0FFFFFFF;

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace

std::uint32_t ProductionRecord::Word32(std::size_t at) const {
    // The byte at `at` is the lowest, so bytes 78 56 34 12 read as 0x12345678. The top byte is
    // widened before the shift by 24 so that a byte of 0x80 or more does not overflow int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t ProductionRecord::Word16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void ProductionRecord::SetWord32(std::size_t at, std::uint32_t value) {
    // The lowest byte is written first, matching Word32.
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ProductionRecord::SetWord16(std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void ProductionRecord::SetText(std::size_t at, std::size_t size, std::string_view text) {
    // The CR LF is cut along with the text. A 63-character staff text makes 65 bytes, so 64 are
    // written, the LF is lost, and no NUL follows.
    const std::string withEnd = std::string(text) + "\r\n";
    const std::size_t count = std::min(withEnd.size(), size);
    std::copy_n(withEnd.begin(), count, bytes.begin() + static_cast<std::ptrdiff_t>(at));
    if (count < size) bytes[at + count] = 0;
}

std::string ProductionRecord::Text(std::size_t at, std::size_t size) const {
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    // Reading stops at the first NUL or at the field's end. Any CR LF stored by SetText is part of
    // the returned text.
    return std::string(first, std::find(first, first + static_cast<std::ptrdiff_t>(size), 0));
}

std::uint32_t ProductionRecord::ExpectedSerialWord(int k) const {
    // k 1 to 4 uses day, hour, minute and second in turn. Other k values fall outside this table.
    static constexpr TimeField kFieldOfWord[] = {Day, Hour, Minute, Second};
    return RecordMix(PartWord(k), Time(kFieldOfWord[k - 1]));
}

std::uint8_t ProductionRecord::ConsistencyCheck() const {
    bool allZero = true, allErased = true;
    for (int k = 1; k <= 4; ++k) {
        allZero = allZero && PartWord(k) == 0;
        allErased = allErased && PartWord(k) == kErasedPartWord;
    }
    // An all-zero or all-erased set of part words gives 0 whatever the serial words hold.
    if (allZero || allErased) return 0;
    for (int k = 1; k <= 4; ++k)
        if (SerialWord(k) != ExpectedSerialWord(k)) return 0;
    return 1;
}

std::array<std::string, 6> RecordLines(const ProductionRecord& r, std::uint8_t recordValid) {
    using R = ProductionRecord;
    char line[160];
    std::array<std::string, 6> lines;
    std::snprintf(line, sizeof line, "P/N: %x-%x-%x-%x", r.PartWord(1), r.PartWord(2), r.PartWord(3), r.PartWord(4));
    // Upper turns the hex digits from %x into capitals.
    lines[0] = Upper(line);
    std::snprintf(line, sizeof line, "S/N: %x-%x-%x-%x", r.SerialWord(1), r.SerialWord(2), r.SerialWord(3),
                  r.SerialWord(4));
    lines[1] = Upper(line);
    std::snprintf(line, sizeof line, "Date: %d-%d-%d %d:%d:%d", r.Time(R::Year), r.Time(R::Month), r.Time(R::Day),
                  r.Time(R::Hour), r.Time(R::Minute), r.Time(R::Second));
    // The date is printed in decimal and is not changed to upper case.
    lines[2] = line;
    const auto pc = r.PcAddress();
    // The eight PC address bytes are followed by the validity byte as a ninth hex group.
    std::snprintf(line, sizeof line, "Info: %x-%x-%x-%x-%x-%x-%x-%x-%x", pc[0], pc[1], pc[2], pc[3], pc[4], pc[5],
                  pc[6], pc[7], recordValid);
    lines[3] = Upper(line);
    // Another CR LF is appended after any CR LF the stored text already ends with.
    lines[4] = "Staff: " + r.StaffText() + "\r\n";
    lines[5] = "Customer: " + r.CustomerText() + "\r\n";
    return lines;
}

}  // namespace orv::utility
