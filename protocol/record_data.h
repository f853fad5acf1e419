// ProductionRecord: the 256-byte record every controller keeps, its consistency check
// and the six record lines that show it. Multi-byte fields are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::utility {

class ProductionRecord {
public:
    static constexpr std::size_t kSize = 256;
    static constexpr std::uint16_t kRecordMark = 0x0088;
    static constexpr std::size_t kStaffOffset = 64, kStaffSize = 64;
    static constexpr std::size_t kCustomerOffset = 128, kCustomerSize = 128;

    // The date and time fields in record order: year, month, day of month, hour,
    // minute, second, weekday (1 = Sunday).
    enum TimeField { Year, Month, Day, Hour, Minute, Second, Weekday };

    // k = 1..4
    std::uint32_t PartWord(int k) const { return Word32(8 + 8 * (k - 1)); }
    std::uint32_t SerialWord(int k) const { return Word32(12 + 8 * (k - 1)); }
    void SetSerialWord(int k, std::uint32_t value) { SetWord32(12 + 8 * (k - 1), value); }
    std::uint16_t Time(TimeField field) const { return Word16(40 + 2 * field); }
    void SetTime(TimeField field, std::uint16_t value) { SetWord16(40 + 2 * field, value); }
    void SetRecordMark() { SetWord16(54, kRecordMark); }
    std::span<std::uint8_t, 8> PcAddress() { return std::span(bytes).subspan<56, 8>(); }
    std::span<const std::uint8_t, 8> PcAddress() const { return std::span(bytes).subspan<56, 8>(); }

    // The identifier followed by CR LF, cut to the field; a NUL ends it when shorter,
    // and the bytes after the NUL keep what they held.
    void SetStaffText(std::string_view text) { SetText(kStaffOffset, kStaffSize, text); }
    void SetCustomerText(std::string_view text) { SetText(kCustomerOffset, kCustomerSize, text); }
    // The text up to its NUL, at most the whole field.
    std::string StaffText() const { return Text(kStaffOffset, kStaffSize); }
    std::string CustomerText() const { return Text(kCustomerOffset, kCustomerSize); }

    // The serial word each part word gets with the day, hour, minute and second
    // stored in the record.
    std::uint32_t ExpectedSerialWord(int k) const;
    // 1 when the part words are neither all 0 nor all 0FFFFFFF and every serial word
    // is the one they call for.
    std::uint8_t ConsistencyCheck() const;

    std::array<std::uint8_t, kSize> bytes{};

private:
    std::uint32_t Word32(std::size_t at) const;
    std::uint16_t Word16(std::size_t at) const;
    void SetWord32(std::size_t at, std::uint32_t value);
    void SetWord16(std::size_t at, std::uint16_t value);
    void SetText(std::size_t at, std::size_t size, std::string_view text);
    std::string Text(std::size_t at, std::size_t size) const;
};

// The six record lines 1039 to 1044, in order.
std::array<std::string, 6> RecordLines(const ProductionRecord& record, std::uint8_t recordValid);

}  // namespace orv::utility
