// ReportWriter: writes to a hidraw node with a time-out that holds. A write to a USB
// device blocks in the kernel until the device takes the report or the USB stack gives
// up (seconds), and poll() always says a node is writable; so the write itself runs on
// a thread of the writer's own while the caller waits at most its time-out.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <sys/types.h>

namespace orv::platform {

class ReportWriter {
public:
    // Takes over fd; the writer closes it, at once or, if a write is still stuck in
    // the kernel, when that write comes back.
    explicit ReportWriter(int fd);
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    struct Result {
        bool timedOut = false;
        ssize_t written = -1;  // write()'s result when not timed out
        int error = 0;         // its errno when written < 0
    };
    // How a report goes out: write() to the interrupt pipe, or the synchronous
    // set-output-report request, which blocks in the kernel just the same.
    enum class Kind { Write, OutputRequest };

    // Sends one report. After a time-out the call is left to the kernel and every
    // later one times out at once: the handle is not usable any more.
    Result Write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout,
                 Kind kind = Kind::Write);

    int fd() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
};

}  // namespace orv::platform
