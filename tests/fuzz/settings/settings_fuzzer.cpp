// Feeds arbitrary text to the settings file reader and asks it what Flashwick asks:
// the configured USB identity and the device of every COM port name. Besides sanitizer
// findings it aborts when a port's device path is empty.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "protocol/ini_file.h"
#include "link/serial_ports.h"
#include "protocol/usb_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const orv::IniFile file = orv::IniFile::Parse(text);
    [[maybe_unused]] const orv::UsbSettings usb = orv::ReadUsbSettings(file);
    for (int n = 0; n <= 17; ++n) {
        const auto path = orv::SerialDevicePath("COM" + std::to_string(n), file);
        if (path && path->empty()) std::abort();
    }
    return 0;
}
