#include "platform/linux/termios_port.h"

#include <fcntl.h>
#include <grp.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <tuple>

#include "platform/linux/udev_scan.h"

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

namespace {

// The name of the group that owns the node; empty when the node or the group is unknown.
std::string NodeGroup(const char* path) {
    struct stat st {};
    if (stat(path, &st) != 0) return {};
    group entry{};
    group* found = nullptr;
    char buffer[4096];
    if (getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || !found) return {};
    return found->gr_name;
}

std::string Attribute(udev_device* device, const char* name) {
    const char* value = device ? udev_device_get_sysattr_value(device, name) : nullptr;
    return value ? value : "";
}

// "FTDI FT232R USB UART (ftdi_sio, 0403:6001)": the USB device's own strings, the
// driver of the interface the port belongs to and the device's ids.
std::string PortDescription(udev_device& tty, udev_device* usbDevice) {
    std::string text = Attribute(usbDevice, "manufacturer");
    const std::string product = Attribute(usbDevice, "product");
    if (!product.empty()) text += (text.empty() ? "" : " ") + product;
    std::string detail;
    udev_device* interface = udev_device_get_parent_with_subsystem_devtype(&tty, "usb", "usb_interface");
    if (const char* driver = interface ? udev_device_get_driver(interface) : nullptr) detail = driver;
    const std::string ids = Attribute(usbDevice, "idVendor") + ":" + Attribute(usbDevice, "idProduct");
    if (ids != ":") detail += (detail.empty() ? "" : ", ") + ids;
    if (!detail.empty()) text += (text.empty() ? "(" : " (") + detail + ")";
    return text;
}

// The node's /dev/serial/by-id/ name among the links udev made for it (DEVLINKS holds
// them separated by spaces).
std::string ByIdLink(udev_device& tty) {
    const char* links = udev_device_get_property_value(&tty, "DEVLINKS");
    std::string_view rest = links ? links : "";
    while (!rest.empty()) {
        const auto end = rest.find(' ');
        const std::string_view link = rest.substr(0, end);
        if (link.starts_with("/dev/serial/by-id/")) return std::string(link);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return {};
}

// ttyUSB2 before ttyUSB10: the name's letters, then its number.
auto PathOrder(const std::string& path) {
    const auto digits = path.find_last_not_of("0123456789") + 1;
    const std::string_view number(path.data() + digits, path.size() - digits);
    return std::tuple(path.substr(0, digits), number.size(), number);
}

}  // namespace

std::unique_ptr<SerialPort> TermiosPorts::Open(const std::string& devicePath, SerialOpenError& why) {
    why = {};
    const auto fail = [&](int error, int fd) {
        if (fd >= 0) close(fd);
        why.error = error;
        why.group = NodeGroup(devicePath.c_str());
        return nullptr;
    };
    const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno, fd);
    if (!isatty(fd)) return fail(ENOTTY, fd);
    // Not shared: no other process may open the port while we hold it.
    if (ioctl(fd, TIOCEXCL) != 0) return fail(errno, fd);
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) return fail(errno, fd);
    return std::make_unique<TermiosPort>(fd, wakeFd);
}

std::vector<SerialPortInfo> TermiosPorts::List() {
    std::vector<SerialPortInfo> ports;
    ForEachUdevDevice("tty", [&](udev_device& tty) {
        const char* node = udev_device_get_devnode(&tty);
        // Only ports on a USB device: the built-in ttyS nodes exist whether or not a
        // port is wired, and virtual consoles are no serial ports.
        udev_device* usbDevice = udev_device_get_parent_with_subsystem_devtype(&tty, "usb", "usb_device");
        if (!node || !usbDevice) return;
        ports.push_back({node, ByIdLink(tty), PortDescription(tty, usbDevice), NodeGroup(node)});
    });
    std::ranges::sort(ports, {}, [](const SerialPortInfo& port) { return PathOrder(port.path); });
    return ports;
}

}  // namespace orv::platform
