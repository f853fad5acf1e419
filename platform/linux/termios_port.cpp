#include "platform/linux/termios_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace orv::platform {

namespace {

// A stalled write gives up after this long and reports what went out.
constexpr int kWriteStallMs = 2000;

class TermiosPort : public SerialPort {
public:
    TermiosPort(int fd_, int wakeFd_) : fd(fd_), wakeFd(wakeFd_) {}
    ~TermiosPort() override {
        close(fd);
        close(wakeFd);
    }

    bool Configure(std::uint32_t baud) override {
        termios tio{};
        if (tcgetattr(fd, &tio) != 0) return false;
        // A transparent byte stream: no line editing, echo, signals, translation or
        // XON/XOFF (the frames are binary). Hardware flow control stays as it was.
        tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON | IXOFF | INPCK);
        tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | HUPCL);
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        const unsigned speed = TermiosSpeed(baud);
        if (speed == 0 || cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
        if (tcsetattr(fd, TCSANOW, &tio) != 0) return false;
        // DTR stays low; a pseudo-terminal has no modem lines, so this may fail there.
        int dtr = TIOCM_DTR;
        ioctl(fd, TIOCMBIC, &dtr);
        return true;
    }

    std::optional<std::size_t> Write(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) {
                if (done == 0) return std::nullopt;
                break;
            }
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, kWriteStallMs) <= 0 || (p.revents & (POLLERR | POLLHUP))) break;
        }
        return done;
    }

    SerialWait WaitReadable() override {
        pollfd p[2] = {{wakeFd, POLLIN, 0}, {broken ? -1 : fd, POLLIN, 0}};
        while (poll(p, 2, -1) < 0) {
            if (errno != EINTR) return SerialWait::Failed;
        }
        if (p[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto ignored = read(wakeFd, &count, sizeof count);
            return SerialWait::Woken;
        }
        if (p[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // Stop watching the port, so that the next wait cannot spin.
            broken = true;
            return SerialWait::Failed;
        }
        return SerialWait::Readable;
    }

    void Wake() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto ignored = write(wakeFd, &one, sizeof one);
    }

    std::size_t Available() override {
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 0) return 0;
        return static_cast<std::size_t>(waiting);
    }

    std::optional<std::size_t> Read(std::span<std::uint8_t> dest) override {
        std::size_t done = 0;
        while (done < dest.size()) {
            const ssize_t n = read(fd, dest.data() + done, dest.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && errno != EAGAIN) {
                if (done == 0) return std::nullopt;
                break;
            } else {
                break;
            }
        }
        return done;
    }

private:
    int fd;
    int wakeFd;
    bool broken = false;  // set and read by the waiting thread only
};

}  // namespace

unsigned TermiosSpeed(std::uint32_t baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

std::unique_ptr<SerialPort> TermiosPorts::Open(const std::string& devicePath) {
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Not shared: no other process may open the port while we hold it.
    if (!isatty(fd) || ioctl(fd, TIOCEXCL) != 0) {
        close(fd);
        return nullptr;
    }
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<TermiosPort>(fd, wakeFd);
}

}  // namespace orv::platform
