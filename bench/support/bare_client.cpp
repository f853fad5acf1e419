/*
 * Drives a download-mode device directly over one of three channels. Each channel is a FrameWire
 * whose Exchange sends one frame and waits at most kWaitMs for each read of the reply. The socket
 * channel prefixes the frame with a write tag and takes one reply packet, the hidraw channel
 * writes and reads one report, and the serial channel keeps reading until the reply frame is full.
 * BareDownload sends ready, start, every data package and stop through Step or Exchange, checking
 * each reply against the code it expects, and records when each data reply arrived; any failed
 * step makes it return an empty list.
 */
#include "bench/support/bare_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "platform/hid.h"
#include "platform/sim_wire.h"
#include "protocol/transfer_plan.h"

namespace orv::bench {

namespace {

// Bounds each wait for readable data, so a silent device makes an exchange fail instead of
// blocking forever.
constexpr int kWaitMs = 2000;

bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // True only when poll reports one ready descriptor with POLLIN set; a timeout (0), an error
    // (-1) or a hang-up without data all give false.
    return ::poll(&p, 1, kWaitMs) == 1 && (p.revents & POLLIN);
}

// Closes its descriptor once, on destruction; copying is deleted so no second owner can close it
// again. A negative fd is left alone, so a failed open can be wrapped safely.
class Descriptor {
public:
    explicit Descriptor(int fd_) : fd(fd_) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

// Returns a connected SOCK_SEQPACKET descriptor, or -1 when socket or connect failed. The zeroed
// address and the size limit keep sun_path terminated even for an over-long path.
int ConnectSeqpacket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Ask(int fd, const std::string& request) {
    // MSG_NOSIGNAL turns a closed peer into a send error instead of SIGPIPE; a failed send or no
    // reply in time gives an empty string.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0 || !WaitReadable(fd)) return "";
    // One recv takes one whole seqpacket message, so the buffer is sized well above any expected
    // reply.
    std::string reply(64 * 1024, '\0');
    const ssize_t n = ::recv(fd, reply.data(), reply.size(), 0);
    // A failed or empty recv yields an empty reply rather than a negative size.
    reply.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return reply;
}

// orvane-devsim's wire: a tag byte and the report out, one report per packet back.
class SocketWire : public FrameWire {
public:
    explicit SocketWire(int fd_) : socket(fd_) {}
    bool Exchange(const DfuFrame& out, DfuFrame& in) override {
        std::uint8_t packet[1 + 64];
        // Byte 0 marks the packet as a write for the simulator; the frame follows it unchanged.
        packet[0] = platform::simwire::kTagWrite;
        std::memcpy(packet + 1, out.data(), out.size());
        // Only a send of the whole packet counts; a short or failed send ends the exchange.
        if (::send(socket.fd, packet, sizeof packet, MSG_NOSIGNAL) != sizeof packet) return false;
        // One recv reads one reply packet straight into in.
        return WaitReadable(socket.fd) && ::recv(socket.fd, in.data(), in.size(), 0) > 0;
    }

private:
    Descriptor socket;
};

// One report per write() and per read().
class HidrawWire : public FrameWire {
public:
    explicit HidrawWire(int fd_) : node(fd_) {}
    bool Exchange(const DfuFrame& out, DfuFrame& in) override {
        // Each write carries one report; a partial write is treated as failure.
        if (::write(node.fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return false;
        return WaitReadable(node.fd) && ::read(node.fd, in.data(), in.size()) > 0;
    }

private:
    Descriptor node;
};

// A byte stream: the reply is complete after 64 bytes.
class SerialWire : public FrameWire {
public:
    explicit SerialWire(int fd_) : port(fd_) {}
    bool Exchange(const DfuFrame& out, DfuFrame& in) override {
        if (::write(port.fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return false;
        std::size_t got = 0;
        // A serial read can return part of the frame, so reads repeat until it is full, e.g. 20,
        // 20 and 24 bytes make up 64. Each round waits afresh, so a slow trickle can outlast two
        // seconds in total.
        while (got < in.size()) {
            if (!WaitReadable(port.fd)) return false;
            const ssize_t n = ::read(port.fd, in.data() + got, in.size() - got);
            // End of file (0) or a read error ends the exchange as failed.
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    Descriptor port;
};

// Builds the frame for code (the previous reply is passed in as well), exchanges it, and succeeds
// only if the reply decodes to that code's expected reply.
bool Step(FrameWire& wire, std::uint8_t code, const DeviceCensus& census, std::uint32_t dataLength,
          TransferPlan& plan, DfuFrame& frame, DfuFrame& reply) {
    BuildCommandFrame(code, census, reply, dataLength, plan, frame);
    return wire.Exchange(frame, reply) && CheckReply(reply) == dfu::ReplyTo(code);
}

}  // namespace

// Uses two connections: the first asks for the simulator's list and keeps its first
// whitespace-separated word; the second opens that interface for reading and writing, and only a
// reply starting with "OK" is accepted.
std::unique_ptr<FrameWire> OpenSocketWire(const std::string& socketPath) {
    std::string first;
    {
        // Scoped so the list connection closes before the working connection is made.
        Descriptor list(ConnectSeqpacket(socketPath));
        std::istringstream(Ask(list.fd, platform::simwire::kList)) >> first;
    }
    const int fd = ConnectSeqpacket(socketPath);
    // An empty list, a failed connection or a refused open all close fd and return null.
    if (fd < 0 || first.empty() || Ask(fd, std::string(platform::simwire::kOpen) + " " +
                                                       std::to_string(static_cast<int>(platform::HidAccess::ReadWrite)) +
                                                       " " + first).rfind("OK", 0) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return std::make_unique<SocketWire>(fd);
}

std::unique_ptr<FrameWire> OpenHidrawWire(const std::string& node) {
    // Plain open(): the umockdev preload watches it.
    const int fd = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<HidrawWire>(fd);
}

std::unique_ptr<FrameWire> OpenSerialWire(const std::string& port) {
    // O_NONBLOCK keeps open from waiting on the line; reads still wait through poll.
    const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B115200);
    ::tcsetattr(fd, TCSANOW, &tio);
    return std::make_unique<SerialWire>(fd);
}

std::vector<Instant> BareDownload(FrameWire& wire, std::uint32_t dataLength) {
    DeviceCensus census;
    census.downloadCount = 1;
    TransferPlan plan;
    RomImage rom;
    // Every data package carries the same constant byte pattern.
    rom.image.fill(0xA5);
    DfuFrame frame{}, reply{};
    if (!Step(wire, dfu::kReady, census, dataLength, plan, frame, reply)) return {};
    // The ready reply supplies the application's start address, its length and the page length,
    // from which the plan's address range and pages are derived; a nonzero PlanPages result is
    // taken as failure.
    plan.startAddress = GetLe32(reply, dfu::kAppStartAt);
    plan.endAddress = plan.startAddress + GetLe32(reply, dfu::kAppLengthAt);
    if (PlanPages(plan, dataLength, GetLe32(reply, dfu::kPageLengthAt))) return {};
    if (!Step(wire, dfu::kStart, census, dataLength, plan, frame, reply)) return {};

    std::vector<Instant> acks;
    // The loops push pageCount times packagesPerPage entries.
    acks.reserve(plan.totalPackages);
    for (std::uint16_t page = 0; page < plan.pageCount; ++page) {
        for (std::uint16_t package = 0; package < plan.packagesPerPage; ++package) {
            BuildDataPackage(page, package, plan, rom, frame);
            if (!wire.Exchange(frame, reply) || CheckReply(reply) != dfu::ReplyTo(dfu::kData)) return {};
            // Stamped only after the reply was checked, so each entry marks an acknowledged
            // package.
            acks.push_back(std::chrono::steady_clock::now());
        }
    }
    // A refused stop discards all the recorded times.
    if (!Step(wire, dfu::kStop, census, dataLength, plan, frame, reply)) return {};
    return acks;
}

}  // namespace orv::bench
