// Serial port access for the updater's COM mode: open a port by device path with the
// download settings (8-N-1, raw bytes, no DTR), write, wait for bytes with a wake-up
// for stop, and read what has arrived; list the serial ports present, so that a COM
// name can be mapped to a stable device name.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::platform {

enum class SerialWait {
    Readable,  // bytes are waiting
    Woken,     // Wake() was called
    Failed,    // the port failed (hang-up, error); later waits only end by Wake()
};

// One open port. Write and the wait/read side may run on different threads; Wake
// may be called from any thread.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Applies the baud rate and the fixed line settings; false when the port refuses.
    virtual bool Configure(std::uint32_t baud) = 0;
    // Writes the bytes; the count written (fewer when the port stalls), nullopt when
    // the write failed at once.
    virtual std::optional<std::size_t> Write(std::span<const std::uint8_t> bytes) = 0;
    // Blocks until bytes arrive, the port fails or Wake() is called.
    virtual SerialWait WaitReadable() = 0;
    virtual void Wake() = 0;
    // Bytes waiting in the driver's input queue.
    virtual std::size_t Available() = 0;
    // Reads what is waiting, at most dest.size(); nullopt when the read failed.
    virtual std::optional<std::size_t> Read(std::span<std::uint8_t> dest) = 0;
};

// Why a port could not be opened.
struct SerialOpenError {
    int error = 0;      // the system's error number (errno)
    std::string group;  // the group that owns the device node; empty when it cannot be told
};

// A serial port present on this system.
struct SerialPortInfo {
    std::string path;         // the device node, e.g. /dev/ttyUSB0 or /dev/ttyACM0
    std::string byId;         // /dev/serial/by-id/... naming the same node; empty when none
    std::string description;  // vendor, model and driver as udev knows them
    std::string group;        // the group that owns the node (its members may open it)

    bool operator==(const SerialPortInfo&) const = default;
};

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // Opens the device for exclusive read and write; nullptr when it cannot, with the
    // reason in why.
    virtual std::unique_ptr<SerialPort> Open(const std::string& devicePath, SerialOpenError& why) = 0;
    // The USB serial ports present (ttyUSB, ttyACM and any other tty on a USB device),
    // ordered by path.
    virtual std::vector<SerialPortInfo> List() = 0;
};

// No serial port at all: none is listed and none opens (ENODEV). For a run that must
// not reach this machine's ports, or works on USB only.
class NoSerialPorts : public SerialPorts {
public:
    std::unique_ptr<SerialPort> Open(const std::string&, SerialOpenError& why) override {
        why = {ENODEV, {}};
        return nullptr;
    }
    std::vector<SerialPortInfo> List() override { return {}; }
};

}  // namespace orv::platform
