// Serial ports on Linux: termios on a tty device node (USB serial adapters, CDC-ACM
// devices, built-in ports, pseudo-terminals); the USB serial ports listed through libudev.
#pragma once

#include "platform/serial_port.h"

namespace orv::platform {

class TermiosPorts : public SerialPorts {
public:
    std::unique_ptr<SerialPort> Open(const std::string& devicePath, SerialOpenError& why) override;
    std::vector<SerialPortInfo> List() override;
};

// The termios speed constant for a baud rate of the updater's table; 0 when there is none.
unsigned TermiosSpeed(std::uint32_t baud);

}  // namespace orv::platform
