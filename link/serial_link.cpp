/*
 * Opens a COM port, runs a receive thread that feeds the arriving bytes to a reply assembler, and
 * hands each accepted frame to the window's thread through the mutex-guarded reply and the reply
 * event. The window's thread calls OpenSerial, SerialWrite and StopSerial, and calls
 * PrepareForReply before each request. The receive thread only reads, assembles and signals; when
 * the port fails it stops itself through PortLost and leaves the join and the close to StopSerial.
 */
#include "link/serial_link.h"

#include <cerrno>
#include <system_error>

#include "link/serial_ports.h"
#include "protocol/device_catalog.h"

namespace orv {

SerialLink::SerialLink(platform::SerialPorts& ports_, MessageSink& messages_)
    : ports(ports_), messages(messages_) {}

SerialLink::~SerialLink() { StopSerial(); }

void SerialLink::Show(const char* text, const char* caption) {
    messages.Show({text, caption, MessageIcon::Warning});
}

void SerialLink::OpenSerial(const std::string& devicePath, int baudIndex) {
    // Stopping first joins and closes a port that PortLost left dead, so reopening the same port
    // works.
    StopSerial();
    permissionRefused = false;
    if (devicePath.empty()) {
        Show("COM Create Failed!!!", "Error");
        return;
    }
    platform::SerialOpenError why;
    port = ports.Open(devicePath, why);
    if (!port) {
        // The same errno test ComCreateFailedText uses to add its advice about the group.
        permissionRefused = why.error == EACCES || why.error == EPERM;
        Show(ComCreateFailedText(devicePath, why).c_str(), "Error");
        return;
    }
    // A port that refuses the settings is still used, as the settings are not reported.
    port->Configure(BaudOfItem(baudIndex));
    // Set before the thread starts, or ReceiveLoop could see false and return at once.
    serialRunning = true;
    try {
        receiver = std::thread([this] { ReceiveLoop(); });
    } catch (const std::system_error&) {
        // With no thread the port is closed and the flag cleared, so Running() reports the
        // failure.
        port.reset();
        serialRunning = false;
        Show("UART Receive Thread Create Failed!!!", "Error");
    }
}

void SerialLink::StopSerial() {
    if (!port) return;
    // Order matters: the event releases any waiter, the cleared flag ends the loop, Wake unblocks
    // WaitReadable, and the join must finish before the port the thread uses is reset.
    replyEvent.Set();
    serialRunning = false;
    port->Wake();
    if (receiver.joinable()) receiver.join();
    port.reset();
}

bool SerialLink::SerialWrite(const std::uint8_t* buffer, std::size_t count) {
    if (!buffer) {
        messages.Show({"Input Pointer is Null", ":(", MessageIcon::Warning});
        return false;
    }
    // A link with no open port counts as a failed write.
    const auto written = port ? port->Write({buffer, count}) : std::nullopt;
    if (!written) {
        Show("Data send Failed!!!", "Error");
        return false;
    }
    // A short write is shown but still returns true.
    if (*written < count) Show("Data Package send Failed!!!", "Error");
    return true;
}

void SerialLink::PrepareForReply() {
    {
        std::lock_guard lock(shared);
        reply.fill(0);
    }
    // The reply is cleared under the lock before the event is reset.
    replyEvent.Reset();
}

DfuFrame SerialLink::Reply() const {
    std::lock_guard lock(shared);
    return reply;
}

void SerialLink::SetStartEcho(const StartEcho& echo) {
    std::lock_guard lock(shared);
    startEcho = echo;
}

void SerialLink::ReceiveLoop() {
    while (serialRunning) {
        const platform::SerialWait wait = port->WaitReadable();
        if (wait == platform::SerialWait::Failed) return PortLost();
        if (wait != platform::SerialWait::Readable) continue;
        const std::optional<std::uint8_t> result = ReadAvailable();
        if (!result) return PortLost();
        // No frame is complete yet, so the loop waits for more bytes.
        if (*result == assemble::kNothingYet) continue;
        if (*result == assemble::kRejected) {
            Show("Receive Data format error!", "Error");
        } else {
            replyEvent.Set();
        }
    }
}

void SerialLink::PortLost() {
    serialRunning = false;
    replyEvent.Set();
}

std::optional<std::uint8_t> SerialLink::ReadAvailable() {
    const std::size_t waiting = port->Available();
    // Reads at most the buffer's capacity; any bytes left stay readable and come in the next pass.
    const std::size_t n = std::min(waiting, readBuffer.size());
    if (n > 0) {
        const std::optional<std::size_t> got = port->Read({readBuffer.data(), n});
        if (!got) return std::nullopt;
        // A count that differs from Available is reported, but the bytes read are still appended.
        if (*got != waiting) Show("Data Package receive error!!!", "Error");
        assembler.Append({readBuffer.data(), *got});
    }
    StartEcho echo;
    {
        std::lock_guard lock(shared);
        // The echo is copied so that assembly runs without holding the mutex.
        echo = startEcho;
    }
    const AssembleResult result = assembler.AssembleReply(echo, assembled);
    if (result.badChecksum) Show("Uart Data error!", "Error");
    // A frame the pass took, good or rejected, is the reply ReadReply finds.
    if (result.code != assemble::kNothingYet && !result.badChecksum) {
        std::lock_guard lock(shared);
        reply = assembled;
    }
    return result.code;
}

}  // namespace orv
