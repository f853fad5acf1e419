// COM port names of the updater's window (its baud rates are the device catalog's), and the device path each
// port name stands for on this system, and what the window says when a port cannot be
// opened.
//
// "COM1" ... "COM16" open /dev/ttyUSB0 ... /dev/ttyUSB15 (COMn is /dev/ttyUSB<n-1>),
// unless section "COM_PORTS" of the settings file names another device for the port,
// e.g. COM3=/dev/ttyACM0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial_port.h"
#include "protocol/ini_file.h"

namespace orv {

inline constexpr const char* kComPortsSection = "COM_PORTS";

// The device path for a port name; nullopt for a name that is not "COM1" ... "COM16".
std::optional<std::string> SerialDevicePath(std::string_view portName, const IniFile& settings);

// "COM Create Failed!!!", then the device path and the system's reason; for a
// permission, the group whose members may open the port and how to join it; for a
// missing device, where the port's device is named.
std::string ComCreateFailedText(const std::string& devicePath, const platform::SerialOpenError& why);

}  // namespace orv
