/*
 * Serves HID and device-instance queries from a simulator over a Unix SOCK_SEQPACKET socket, and
 * keeps every other service from HostPlatform. Each query (list, change count, port, instances)
 * opens a fresh connection, sends one text request and reads one reply packet; the connection
 * closes when the request returns. Opening an interface keeps its connection instead: after the OK
 * reply the socket becomes the handle. Reports go out as a tag byte plus the report, and input
 * reports arrive one per packet. A hang-up on that socket is reported as Disconnected, and every
 * wait on it goes through poll with a deadline.
 */
#include "platform/sim/sim_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "platform/sim_wire.h"

namespace orv::platform {

namespace {

using std::chrono::milliseconds;

// How long a request on the control socket may take before the simulator counts as gone.
constexpr milliseconds kRequestTimeout{2000};

// Owns one socket descriptor and closes it on destruction; -1 holds none. It can be moved only by
// construction, so a descriptor passes from Connect to its caller and into a handle, never onto an
// Fd that is already open.
class Fd {
public:
    explicit Fd(int fd_ = -1) : fd(fd_) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Fd& operator=(Fd&&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

// Connects to the socket path and returns an empty Fd on any failure. The path plus its
// terminating NUL must fit sun_path (108 bytes on Linux), so a path of that length or longer is
// refused before any socket is made.
Fd Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return Fd();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Fd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return Fd();
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return Fd();
    return fd;
}

// poll() for events, restarting after signals; returns revents, 0 on time-out, -1 on error.
int Wait(int fd, short events, milliseconds timeout) {
    // The remaining time is recomputed on each pass, so restarts after EINTR never stretch the
    // total wait past the timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{fd, events, 0};
        // A passed deadline is clamped to zero, which makes poll check once without blocking; a
        // negative timeout would make it wait forever.
        const int n = ::poll(&entry, 1, static_cast<int>(std::max<milliseconds::rep>(left.count(), 0)));
        if (n > 0) return entry.revents;
        if (n == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

bool SendPacket(int fd, const void* data, std::size_t size) {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error instead of a SIGPIPE that
    // ends the process; anything less than the whole packet counts as failure.
    return ::send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

std::optional<std::string> ReceiveText(int fd) {
    const int events = Wait(fd, POLLIN, kRequestTimeout);
    if (events <= 0 || !(events & POLLIN)) return std::nullopt;
    // The buffer is as large as the biggest packet the wire allows, and the reply is then cut down
    // to the bytes actually received.
    std::string text(simwire::kMaxPacket, '\0');
    const ssize_t n = ::recv(fd, text.data(), text.size(), 0);
    if (n < 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// One request on a fresh connection; nullopt when the simulator cannot be reached.
std::optional<std::string> Request(const std::string& socketPath, const std::string& request) {
    const Fd fd = Connect(socketPath);
    // fd closes when this function returns, which ends the one-request connection.
    if (fd.get() < 0 || !SendPacket(fd.get(), request.data(), request.size())) return std::nullopt;
    return ReceiveText(fd.get());
}

// Empty lines are dropped, so an empty reply or a trailing newline yields no entry.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

bool CanRead(HidAccess access) { return access == HidAccess::Read || access == HidAccess::ReadWrite; }
bool CanWrite(HidAccess access) { return access == HidAccess::Write || access == HidAccess::ReadWrite; }

// A handle whose connection to the simulator is the device channel; its identity and capabilities
// come from the OK reply and stay fixed for its lifetime.
class SimLinkHandle : public HidHandle {
public:
    SimLinkHandle(Fd fd_, HidAccess access_, simwire::InterfaceInfo info_)
        : fd(std::move(fd_)), access(access_), info(info_) {}

    std::optional<HidIdentity> attributes() override {
        // Once the simulator has hung up, the stored identity is no longer reported.
        if (hungUp()) return std::nullopt;
        return info.identity;
    }
    std::optional<HidCaps> capabilities() override {
        if (hungUp()) return std::nullopt;
        return info.caps;
    }

    HidStatus write(std::span<const std::uint8_t> report, milliseconds timeout) override {
        return send(simwire::kTagWrite, report, timeout);
    }

    HidStatus read(std::span<std::uint8_t> dest, milliseconds timeout, std::size_t& length) override {
        if (!CanRead(access)) return HidStatus::Failed;
        const int events = Wait(fd.get(), POLLIN, timeout);
        if (events < 0) return HidStatus::Failed;
        if (events == 0) return HidStatus::Timeout;
        // An unplugged device's handle fails at once, whatever was still queued.
        if (events & (POLLHUP | POLLERR)) return HidStatus::Disconnected;
        std::uint8_t buffer[4096];  // any longer report is cut, as hidraw does
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        // recv returning 0 means the simulator closed the connection.
        if (n == 0) return HidStatus::Disconnected;
        if (n < 0) return errno == ECONNRESET ? HidStatus::Disconnected : HidStatus::Failed;
        // A 65-byte packet read into a 64-byte dest gives length 64 and drops the last byte; a
        // shorter packet leaves the rest of dest untouched.
        length = std::min(static_cast<std::size_t>(n), dest.size());
        std::copy_n(buffer, length, dest.begin());
        return HidStatus::Ok;
    }

    HidStatus sendOutputReport(std::span<const std::uint8_t> report) override {
        return send(simwire::kTagSetOutput, report, kRequestTimeout);
    }

    // Reports still travel from the simulator's queue to this socket after it reads
    // empty: only a fresh handle is sure to hold none.
    bool discardInput() override { return false; }

private:
    // Refuses before touching the socket when the handle was not opened for writing or the report
    // exceeds the interface's output report length. The packet is the tag followed by the report,
    // so a 64-byte report sent with kTagWrite goes out as 65 bytes starting with 'W'.
    HidStatus send(std::uint8_t tag, std::span<const std::uint8_t> report, milliseconds timeout) {
        if (!CanWrite(access) || report.size() > info.caps.outputReportByteLength) return HidStatus::Failed;
        const int events = Wait(fd.get(), POLLOUT, timeout);
        if (events < 0) return HidStatus::Failed;
        if (events == 0) return HidStatus::Timeout;
        if (events & (POLLHUP | POLLERR)) return HidStatus::Disconnected;
        std::vector<std::uint8_t> packet{tag};
        packet.insert(packet.end(), report.begin(), report.end());
        if (SendPacket(fd.get(), packet.data(), packet.size())) return HidStatus::Ok;
        // EPIPE and ECONNRESET mean the simulator closed this handle's connection, as it does when
        // the device is unplugged.
        return errno == EPIPE || errno == ECONNRESET ? HidStatus::Disconnected : HidStatus::Failed;
    }

    bool hungUp() const {
        // Polls with no events requested and no wait, so only a hang-up, an error or an invalid
        // descriptor can show up; a poll failure (-1) also counts as hung up.
        const int events = Wait(fd.get(), 0, milliseconds(0));
        return events != 0;  // only POLLHUP, POLLERR or an error can be reported
    }

    Fd fd;
    HidAccess access;
    simwire::InterfaceInfo info;
};

// A HID backend whose every call asks the simulator at socketPath; no state is kept between calls.
class SimLinkHid : public HidBackend {
public:
    explicit SimLinkHid(std::string socketPath_) : socketPath(std::move(socketPath_)) {}

    std::optional<std::vector<std::string>> listInterfaces() override {
        const auto reply = Request(socketPath, simwire::kList);
        // An unreachable simulator gives nullopt, while a reachable one with no interfaces gives
        // an empty list.
        if (!reply) return std::nullopt;
        return Lines(*reply);
    }

    std::optional<std::uint64_t> changeCount() override {
        const auto reply = Request(socketPath, simwire::kChanges);
        unsigned long long count = 0;
        // The reply must start with a decimal number; an unreachable simulator or any other text
        // gives nullopt.
        if (!reply || std::sscanf(reply->c_str(), "%llu", &count) != 1) return std::nullopt;
        return count;
    }

    std::string portPath(const std::string& path) override {
        // An unreachable simulator and an unknown port both give an empty path.
        return Request(socketPath, std::string(simwire::kPort) + " " + path).value_or("");
    }

    std::unique_ptr<HidHandle> open(const std::string& path, HidAccess access, OpenFailure* why) override {
        // why starts as Other, so every early failure reports Other; only an ERR reply or success
        // changes it.
        if (why) *why = OpenFailure::Other;
        Fd fd = Connect(socketPath);
        const std::string request =
            std::string(simwire::kOpen) + " " + std::to_string(static_cast<int>(access)) + " " + path;
        if (fd.get() < 0 || !SendPacket(fd.get(), request.data(), request.size())) return nullptr;
        const auto reply = ReceiveText(fd.get());
        if (!reply) return nullptr;
        const auto info = simwire::ParseOpenOk(*reply);
        if (!info) {
            int failure = 0;
            // The number after ERR is cast straight to OpenFailure; a reply that is neither OK nor
            // ERR leaves Other.
            if (why && std::sscanf(reply->c_str(), "ERR %d", &failure) == 1)
                *why = static_cast<OpenFailure>(failure);
            return nullptr;
        }
        if (why) *why = OpenFailure::None;
        // The connection moves into the handle and stays open as its report channel.
        return std::make_unique<SimLinkHandle>(std::move(fd), access, *info);
    }

private:
    std::string socketPath;
};

class SimLinkInstances : public DeviceInstances {
public:
    explicit SimLinkInstances(std::string socketPath_) : socketPath(std::move(socketPath_)) {}

    std::optional<std::vector<InstanceEntry>> list() override {
        const auto reply = Request(socketPath, simwire::kInstances);
        // A REFUSED reply is treated like an unreachable simulator.
        if (!reply || *reply == simwire::kRefused) return std::nullopt;
        std::vector<InstanceEntry> entries;
        // "R PORT ID": R 1 when readable, PORT "-" when the socket is unknown.
        for (const std::string& line : Lines(*reply)) {
            // "1 3-1 USB\VID_1AAD&PID_000F\X" gives readable (first character '1'), port "3-1"
            // (the text between the first space and the next) and the id after that space. A port
            // of "-" becomes empty, and a line without a second space is skipped.
            const std::size_t idAt = line.find(' ', 2);
            if (line.size() < 2 || idAt == std::string::npos) continue;
            const std::string port = line.substr(2, idAt - 2);
            entries.push_back({line[0] == '1', line.substr(idAt + 1), port == "-" ? "" : port});
        }
        return entries;
    }

private:
    std::string socketPath;
};

// HID and instances are built on the same socket path; the other services come from HostPlatform
// with the program's resources.
class SimLinkPlatform : public HostPlatform {
public:
    SimLinkPlatform(const std::string& socketPath, ModuleResources& own)
        : HostPlatform(own), hidBackend(socketPath), deviceInstances(socketPath) {}
    HidBackend& hid() override { return hidBackend; }
    DeviceInstances& instances() override { return deviceInstances; }

private:
    SimLinkHid hidBackend;
    SimLinkInstances deviceInstances;
};

}  // namespace

// stat follows symbolic links, so the checks apply to the file finally named. The path must exist,
// be a socket and belong to the effective user, and the first failed check gives the message, e.g.
// "/tmp/s belongs to another user (uid 1001)".
std::optional<std::string> SimulatorSocketRefusal(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
    if (!S_ISSOCK(info.st_mode)) return path + " is not a socket";
    if (info.st_uid != ::geteuid())
        return path + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    return std::nullopt;
}

// Nothing is contacted here; each service connects when it is first used.
std::unique_ptr<Platform> makeSimLinkPlatform(const std::string& socketPath, ModuleResources& own) {
    return std::make_unique<SimLinkPlatform>(socketPath, own);
}

}  // namespace orv::platform
