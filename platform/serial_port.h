// Serial port access for the updater's COM mode: open a port by device path with the
// download settings (8-N-1, raw bytes, no DTR), write, wait for bytes with a wake-up
// for stop, and read what has arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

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

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // Opens the device for exclusive read and write; nullptr when it cannot.
    virtual std::unique_ptr<SerialPort> Open(const std::string& devicePath) = 0;
};

}  // namespace orv::platform
