#include "tests/kernel/usb_gadget.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/kernel/report_descriptors.h"

namespace orv::kerneltest {

namespace {

using namespace std::chrono_literals;

constexpr const char* kGadgets = "/sys/kernel/config/usb_gadget/";
// The gadget's one configuration and its HID function, by their configfs names.
constexpr const char* kConfig = "/configs/c.1";
constexpr const char* kFunction = "/functions/hid.0";
constexpr const char* kEnglish = "/strings/0x409";
// The node appears once the controller has bound the gadget; bounded, so a kernel
// that never makes it fails the test, not the machine.
constexpr auto kPatience = 10s;
constexpr auto kStep = 2ms;

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value);
    return text;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<std::string> DeviceControllers() {
    std::vector<std::string> names;
    DIR* dir = ::opendir("/sys/class/udc");
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

UsbGadget::UsbGadget(const GadgetSpec& spec, sim::DeviceModel& model_) : model(model_), unplugWhen(spec.unplugWhen) {
    stopFd = ::eventfd(0, EFD_CLOEXEC);
    Make(spec, model);
    if (ok()) server = std::thread([this] { Serve(); });
}

UsbGadget::~UsbGadget() {
    Stop();
    if (fd >= 0) ::close(fd);
    Remove();
    if (stopFd >= 0) ::close(stopFd);
}

void UsbGadget::Make(const GadgetSpec& spec, const sim::DeviceModel& played) {
    dir = kGadgets + spec.name;
    // Each attribute in one write: configfs hands every write to the attribute whole.
    const auto put = [this](const std::string& path, std::span<const std::uint8_t> bytes) {
        if (!problem.empty()) return;
        const int file = ::open((dir + path).c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = file >= 0 && ::write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size());
        if (!written) problem = "cannot write " + dir + path + ": " + std::strerror(errno);
        if (file >= 0) ::close(file);
    };
    const auto text = [&put](const std::string& path, const std::string& value) {
        put(path, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
    };
    const auto folder = [this](const std::string& path) {
        if (problem.empty() && ::mkdir((dir + path).c_str(), 0755) != 0)
            problem = "cannot make " + dir + path + ": " + std::strerror(errno);
    };

    const sim::DeviceIdentity& identity = played.identity();
    folder("");
    text("/idVendor", Hex4(identity.vendorId));
    text("/idProduct", Hex4(identity.productId));
    text("/bcdDevice", "0x0100");
    text("/bcdUSB", "0x0200");
    folder(kEnglish);
    text(std::string(kEnglish) + "/serialnumber", spec.serial);
    text(std::string(kEnglish) + "/manufacturer", "orv kernel test");
    text(std::string(kEnglish) + "/product", identity.name);
    folder(kConfig);
    folder(std::string(kConfig) + kEnglish);
    text(std::string(kConfig) + kEnglish + "/configuration", "hid");
    text(std::string(kConfig) + "/MaxPower", "100");
    folder(kFunction);
    text(std::string(kFunction) + "/protocol", "0");
    text(std::string(kFunction) + "/subclass", "0");
    // The endpoints' packet length: one whole report, id byte included.
    text(std::string(kFunction) + "/report_length",
         std::to_string(std::max(identity.inputReportByteLength, identity.outputReportByteLength)));
    put(std::string(kFunction) + "/report_desc", ModelCollection(identity, spec.reportId));
    if (problem.empty() && ::symlink((dir + kFunction).c_str(), (dir + kConfig + "/hid.0").c_str()) != 0)
        problem = "cannot link the HID function into the configuration: " + std::string(std::strerror(errno));
    text("/UDC", spec.udc);
    if (!problem.empty()) return;

    // "major:minor": the function's node is /dev/hidg<minor>.
    const std::string numbers = ReadText(dir + kFunction + "/dev");
    const std::string node = "/dev/hidg" + std::to_string(std::atoi(numbers.c_str() + numbers.find(':') + 1));
    for (auto waited = 0ms; fd < 0 && waited < kPatience; waited += kStep) {
        fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) std::this_thread::sleep_for(kStep);
    }
    if (fd < 0) problem = node + " did not appear within 10 s";
}

void UsbGadget::Serve() {
    const sim::DeviceIdentity& identity = model.identity();
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents) return;
        if (!(waits[0].revents & POLLIN)) continue;
        Bytes output(identity.outputReportByteLength);
        const ssize_t got = ::read(fd, output.data(), output.size());
        if (got <= 0) continue;
        output.resize(static_cast<std::size_t>(got));
        if (!unplugged && unplugWhen && unplugWhen(output)) {
            Unplug();
            continue;
        }
        // A write waits for the host to take the one before; unplugging ends the wait.
        for (const Bytes& reply : model.onOutputReport(output))
            if (::write(fd, reply.data(), reply.size()) < 0) break;
    }
}

void UsbGadget::Unplug() {
    if (unplugged.exchange(true) || dir.empty()) return;
    // An empty name unbinds the gadget from its controller: the host sees it go.
    const int file = ::open((dir + "/UDC").c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return;
    (void)!::write(file, "\n", 1);
    ::close(file);
}

void UsbGadget::Stop() {
    Unplug();
    if (!server.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(stopFd, &one, sizeof one);
    server.join();
}

void UsbGadget::Remove() {
    if (dir.empty()) return;
    // The reverse of Make; what was never made is simply not there.
    ::unlink((dir + kConfig + "/hid.0").c_str());
    for (const std::string& path : {std::string(kConfig) + kEnglish, std::string(kConfig), std::string(kFunction),
                                    std::string(kEnglish), std::string()})
        ::rmdir((dir + path).c_str());
}

}  // namespace orv::kerneltest
