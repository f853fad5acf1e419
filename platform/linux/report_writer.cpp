#include "platform/linux/report_writer.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace orv::platform {

// What the caller and the writing thread share; the thread keeps it alive while a
// write it abandoned is still in the kernel.
struct ReportWriter::Shared {
    explicit Shared(int fd_) : fd(fd_) {}
    ~Shared() { ::close(fd); }

    const int fd;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint8_t> report;
    Kind kind = Kind::Write;
    bool requested = false;  // a report waits for the thread
    bool done = false;       // the thread finished the last one
    bool stuck = false;      // a write missed its time-out
    bool ending = false;
    Result result;
    std::thread thread;

    ssize_t Send() {
#ifdef HIDIOCSOUTPUT
        if (kind == Kind::OutputRequest) return ::ioctl(fd, HIDIOCSOUTPUT(report.size()), report.data());
#endif
        return ::write(fd, report.data(), report.size());
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return requested || ending; });
            if (!requested) return;
            requested = false;
            lock.unlock();
            const ssize_t n = Send();
            const int error = n < 0 ? errno : 0;
            lock.lock();
            result = {false, n, error};
            done = true;
            // Wake the caller once the lock is free, so it does not wake only to wait
            // for the lock.
            lock.unlock();
            changed.notify_all();
            lock.lock();
        }
    }
};

ReportWriter::ReportWriter(int fd) : shared(std::make_shared<Shared>(fd)) {}

ReportWriter::~ReportWriter() {
    std::unique_lock lock(shared->mutex);
    shared->ending = true;
    shared->changed.notify_all();
    if (!shared->thread.joinable()) return;
    if (shared->stuck) {
        // The thread is in the kernel and may stay there for seconds: let it go, with
        // the shared state (and the descriptor) alive until it comes back.
        shared->thread.detach();
        return;
    }
    lock.unlock();
    shared->thread.join();
}

int ReportWriter::fd() const { return shared->fd; }

ReportWriter::Result ReportWriter::Write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout,
                                         Kind kind) {
    std::unique_lock lock(shared->mutex);
    if (shared->stuck) return {true};
    if (!shared->thread.joinable()) {
        // The thread holds the shared state too, so an abandoned write keeps it alive.
        shared->thread = std::thread([state = shared] { state->Run(); });
    }
    shared->report.assign(report.begin(), report.end());
    shared->kind = kind;
    shared->done = false;
    shared->requested = true;
    lock.unlock();
    shared->changed.notify_all();
    lock.lock();
    if (!shared->changed.wait_for(lock, timeout, [this] { return shared->done; })) {
        shared->stuck = true;
        return {true};
    }
    return shared->result;
}

}  // namespace orv::platform
