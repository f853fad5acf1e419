/*
 * Reads USB_VID and USB_PID from the USB_VID_PID section of an IniFile. A missing key gives 0.
 * ProfileLow16 reads each value in decimal, or in hex after "0x", stops at the first character
 * that is not a digit, and keeps the low 16 bits.
 */
#include "protocol/usb_settings.h"

namespace orv {

namespace {

constexpr const char* kSection = "USB_VID_PID";

// Returns −1 for a character that is not a digit in the base, so in base 10 the letter 'a' ends
// the number.
int DigitValue(char c, unsigned base) {
    unsigned value = base;
    if (c >= '0' && c <= '9') value = static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') value = static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') value = static_cast<unsigned>(c - 'A' + 10);
    return value < base ? static_cast<int>(value) : -1;
}

}  // namespace

std::uint16_t ProfileLow16(std::string_view value) {
    unsigned base = 10;
    // "0x" selects hex only when a hex digit follows. "0xg" reads as decimal, stops at 'x' and
    // gives 0.
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X') &&
        DigitValue(value[2], 16) >= 0) {
        base = 16;
        value.remove_prefix(2);
    }
    // Only the low 16 bits are kept, so the number may be reduced as it is read.
    std::uint32_t number = 0;
    for (char c : value) {
        const int digit = DigitValue(c, base);
        if (digit < 0) break;
        // Reducing at each step gives the same result as reducing at the end. For example, "70000"
        // gives 70000 − 65536 = 4464.
        number = (number * base + static_cast<std::uint32_t>(digit)) & 0xFFFFu;
    }
    return static_cast<std::uint16_t>(number);
}

UsbSettings ReadUsbSettings(const IniFile& file) {
    const auto read = [&file](const char* key) {
        const auto value = file.Get(kSection, key);
        return value ? ProfileLow16(*value) : std::uint16_t{0};
    };
    return {read("USB_VID"), read("USB_PID")};
}

}  // namespace orv
