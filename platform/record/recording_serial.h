// Serial ports whose traffic is recorded: each open with its outcome, the baud rate
// set, the bytes written and read, the close. Waits and wake-ups are not recorded.
#pragma once

#include <memory>

#include "platform/record/recording.h"
#include "platform/serial_port.h"

namespace orv::platform::record {

class RecordingSerialPorts : public SerialPorts {
public:
    RecordingSerialPorts(std::unique_ptr<SerialPorts> inner, std::shared_ptr<Recording> recording);

    std::unique_ptr<SerialPort> Open(const std::string& devicePath, SerialOpenError& why) override;
    std::vector<SerialPortInfo> List() override { return inner->List(); }

private:
    std::unique_ptr<SerialPorts> inner;
    std::shared_ptr<Recording> recording;
};

}  // namespace orv::platform::record
