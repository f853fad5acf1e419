/*
 * Wraps a SerialPorts and each port it opens, so that every open, baud setting, write, read and
 * close is added to the shared Recording as an event tagged with the port's device path. The
 * results from the wrapped ports are returned unchanged. Only a successful Open hands back a
 * RecordingSerialPort, and that port holds its own shared pointer to the Recording, so the
 * recording stays alive for as long as any port does.
 */
#include "platform/record/recording_serial.h"

#include <cstring>

namespace orv::platform::record {

namespace {

class RecordingSerialPort : public SerialPort {
public:
    RecordingSerialPort(std::unique_ptr<SerialPort> inner, std::string path, std::shared_ptr<Recording> recording)
        : inner(std::move(inner)), path(std::move(path)), recording(std::move(recording)) {}
    ~RecordingSerialPort() override {
        // The wrapped port is released first, so the close event is written only after the port is
        // actually closed.
        inner.reset();
        recording->Event("serial_close", {{"path", path}});
    }

    bool Configure(std::uint32_t baud) override {
        const bool ok = inner->Configure(baud);
        recording->Event("serial_config", {{"path", path}, {"baud", baud}, {"status", ok ? "ok" : "failed"}});
        return ok;
    }

    std::optional<std::size_t> Write(std::span<const std::uint8_t> bytes) override {
        // The min guards against a count larger than the span; a failed write records no bytes,
        // while "offered" still gives the full size.
        const auto written = inner->Write(bytes);
        // Only what the port took crossed the wire.
        recording->Event("serial_write", {{"path", path},
                                          {"bytes", bytes.first(written ? std::min(*written, bytes.size()) : 0)},
                                          {"offered", bytes.size()},
                                          {"status", written ? "ok" : "failed"}});
        return written;
    }

    SerialWait WaitReadable() override { return inner->WaitReadable(); }
    void Wake() override { inner->Wake(); }
    std::size_t Available() override { return inner->Available(); }

    std::optional<std::size_t> Read(std::span<std::uint8_t> dest) override {
        // Only the part of dest the read filled is recorded, clamped to dest's size the same way
        // as in Write.
        const auto read = inner->Read(dest);
        recording->Event("serial_read", {{"path", path},
                                         {"bytes", dest.first(read ? std::min(*read, dest.size()) : 0)},
                                         {"status", read ? "ok" : "failed"}});
        return read;
    }

private:
    std::unique_ptr<SerialPort> inner;
    const std::string path;
    const std::shared_ptr<Recording> recording;
};

}  // namespace

RecordingSerialPorts::RecordingSerialPorts(std::unique_ptr<SerialPorts> inner, std::shared_ptr<Recording> recording)
    : inner(std::move(inner)), recording(std::move(recording)) {}

std::unique_ptr<SerialPort> RecordingSerialPorts::Open(const std::string& devicePath, SerialOpenError& why) {
    auto port = inner->Open(devicePath, why);
    // On failure, the outcome is the errno's name from strerrorname_np, or "failed" when it gives
    // none.
    const char* refusal = port ? nullptr : strerrorname_np(why.error);
    recording->Event("serial_open", {{"path", devicePath}, {"outcome", port ? "ok" : refusal ? refusal : "failed"}});
    if (!port) return nullptr;
    return std::make_unique<RecordingSerialPort>(std::move(port), devicePath, recording);
}

}  // namespace orv::platform::record
