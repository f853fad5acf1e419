/*
 * Maps window port names COM1 to COM16 to device paths, preferring a non-empty mapping in the
 * settings section, and builds the text shown when a port cannot be opened.
 */
#include "link/serial_ports.h"

#include <cerrno>
#include <charconv>
#include <system_error>

namespace orv {

std::optional<std::string> SerialDevicePath(std::string_view portName, const IniFile& settings) {
    if (!portName.starts_with("COM")) return std::nullopt;
    const std::string_view digits = portName.substr(3);
    unsigned number = 0;
    // "COM3" parses to 3 and gives /dev/ttyUSB2; "COM03" fails on its leading zero, "COM17" on the
    // range, "COM3x" on the end check.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.starts_with('0') ||
        number < 1 || number > 16) {
        return std::nullopt;
    }
    // An empty mapping falls back to the default ttyUSB path.
    if (auto mapped = settings.Get(kComPortsSection, portName); mapped && !mapped->empty()) return mapped;
    return "/dev/ttyUSB" + std::to_string(number - 1);
}

std::string ComCreateFailedText(const std::string& devicePath, const platform::SerialOpenError& why) {
    std::string text = "COM Create Failed!!!\n" + devicePath + ": " + std::generic_category().message(why.error);
    if (why.error == EACCES || why.error == EPERM) {
        // On Debian serial ports belong to group dialout; name the node's own group.
        const std::string group = why.group.empty() || why.group == "root" ? "dialout" : why.group;
        text += "\nOnly members of group \"" + group + "\" may open this port. Add the user with\n"
                "sudo usermod -aG " + group + " $USER\nthen log in again.";
    } else if (why.error == ENOENT) {
        text += "\nName the adapter's device for this port in section [" + std::string(kComPortsSection) +
                "] of rovaruzo.ini (e.g. COM1=/dev/serial/by-id/...).";
    }
    return text;
}

}  // namespace orv
