// The settings file's USB identity of the Device: section "USB_VID_PID", keys
// "USB_VID" and "USB_PID", read once at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/ini_file.h"

namespace orv {

// 0 means not set; USB_PID counts only while USB_VID is set.
struct UsbSettings {
    std::uint16_t usbVid = 0;
    std::uint16_t usbPid = 0;
    bool operator==(const UsbSettings&) const = default;
};

// A profile value as a non-negative integer's low 16 bits: decimal, or hexadecimal
// after "0x"; digits are read up to the first other character. No leading digit: 0.
std::uint16_t ProfileLow16(std::string_view value);

UsbSettings ReadUsbSettings(const IniFile& file);

}  // namespace orv
