// SerialLink: the COM port of the updater's COM mode with its receive thread. The
// thread collects the bytes that arrive, assembles and checks reply frames, keeps the
// last one for ReadReply and sets the reply event.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/serial_port.h"
#include "protocol/dfu_frame.h"
#include "protocol/ini_file.h"
#include "link/message_sink.h"
#include "protocol/reply_assembler.h"
#include "link/reply_wait.h"

namespace orv {

class SerialLink {
public:
    SerialLink(platform::SerialPorts& ports, MessageSink& messages);
    ~SerialLink();

    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Opens the port's device path (empty: the port maps to none) at the baud rate of
    // the Baudrate combo's index and starts the receive thread. Running() tells the
    // outcome; a failure has shown its message.
    void OpenSerial(const std::string& devicePath, int baudIndex);
    // Whether the last OpenSerial failed because the system refused access.
    bool PermissionRefused() const { return permissionRefused; }
    // Ends any reply wait, stops the receive thread and closes the port. Does nothing
    // on a link that is not open.
    void StopSerial();
    // Writes count bytes; false when the write failed at once or there is no buffer.
    bool SerialWrite(const std::uint8_t* buffer, std::size_t count);
    // False also once the receive thread has seen the port fail (an adapter pulled, a
    // hang-up): the link then counts as stopped, and the next OpenSerial, which stops
    // it first, closes the dead port and opens the port again.
    bool Running() const { return serialRunning.load(); }

    ReplyEvent& Event() { return replyEvent; }
    // Before a request goes out: forget the last reply and any pending signal, so that
    // the answer counts however soon it comes.
    void PrepareForReply();
    // The last frame the receive thread placed (zeros when none since PrepareForReply).
    DfuFrame Reply() const;
    // What a start reply must repeat; set when a start frame is built.
    void SetStartEcho(const StartEcho& echo);

private:
    void ReceiveLoop();
    // Receive thread: the port failed. Does what StopSerial does that this thread may:
    // ends any reply wait and clears the running flag. Joining this thread and closing
    // the port are left to the window's thread (StopSerial).
    void PortLost();
    // The assembler's result for what arrived; nullopt when the read failed.
    std::optional<std::uint8_t> ReadAvailable();
    void Show(const char* text, const char* caption);

    platform::SerialPorts& ports;
    MessageSink& messages;
    std::unique_ptr<platform::SerialPort> port;
    std::thread receiver;
    std::atomic<bool> serialRunning = false;
    bool permissionRefused = false;
    ReplyEvent replyEvent;

    // Receive thread only.
    ReplyAssembler assembler;
    std::array<std::uint8_t, ReplyAssembler::kCapacity> readBuffer{};
    DfuFrame assembled{};

    // Shared by both threads.
    mutable std::mutex shared;
    DfuFrame reply{};
    StartEcho startEcho{};
};

}  // namespace orv
