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

#include "sim/models/updater_devices.h"
#include "tests/kernel/report_descriptors.h"

namespace orv::kerneltest {

namespace {

using namespace std::chrono_literals;

constexpr const char* kGadgets = "/sys/kernel/config/usb_gadget/";
// The gadget's one configuration and its HID function, by their configfs names.
constexpr const char* kConfig = "/configs/c.1";
constexpr const char* kFunction = "/functions/hid.0";
constexpr const char* kLink = "/configs/c.1/hid.0";
constexpr const char* kEnglish = "/strings/0x409";
// The node appears once the controller has bound the gadget; bounded, so a kernel
// that never makes it fails the test, not the machine.
constexpr auto kPatience = 10s;
constexpr auto kStep = 2ms;
// How long a reply may wait for the host before a restart goes on without it, and how
// long the device then takes to leave the bus, as a device's firmware does before it
// resets.
constexpr int kReplyTakenMs = 1000;
constexpr auto kRestartDelay = 50ms;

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

UsbGadget::UsbGadget(GadgetSpec spec_, std::unique_ptr<sim::DeviceModel> model_)
    : spec(std::move(spec_)), dir(kGadgets + spec.name), model(std::move(model_)) {
    stopFd = ::eventfd(0, EFD_CLOEXEC);
    Make();
    Configure();
    Bind();
    if (ok()) server = std::thread([this] { Serve(); });
}

UsbGadget::~UsbGadget() {
    Stop();
    if (fd >= 0) ::close(fd);
    Remove();
    if (stopFd >= 0) ::close(stopFd);
}

void UsbGadget::Folder(const std::string& path) {
    if (problem.empty() && ::mkdir((dir + path).c_str(), 0755) != 0)
        problem = "cannot make " + dir + path + ": " + std::strerror(errno);
}

// Each attribute in one write: configfs hands every write to the attribute whole.
void UsbGadget::Put(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (!problem.empty()) return;
    const int file = ::open((dir + path).c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = file >= 0 && ::write(file, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    if (!written) problem = "cannot write " + dir + path + ": " + std::strerror(errno);
    if (file >= 0) ::close(file);
}

void UsbGadget::Text(const std::string& path, const std::string& value) {
    Put(path, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
}

void UsbGadget::Make() {
    Folder("");
    Text("/bcdDevice", "0x0100");
    Text("/bcdUSB", "0x0200");
    Folder(kEnglish);
    Text(std::string(kEnglish) + "/serialnumber", spec.serial);
    Text(std::string(kEnglish) + "/manufacturer", "orv kernel test");
    Folder(kConfig);
    Folder(std::string(kConfig) + kEnglish);
    Text(std::string(kConfig) + kEnglish + "/configuration", "hid");
    Text(std::string(kConfig) + "/MaxPower", "100");
    Folder(kFunction);
    Text(std::string(kFunction) + "/protocol", "0");
    Text(std::string(kFunction) + "/subclass", "0");
}

void UsbGadget::Configure() {
    const sim::DeviceIdentity& identity = model->identity();
    Text("/idVendor", Hex4(identity.vendorId));
    Text("/idProduct", Hex4(identity.productId));
    Text(std::string(kEnglish) + "/product", identity.name);
    // The endpoints' packet length: one whole report, id byte included.
    Text(std::string(kFunction) + "/report_length",
         std::to_string(std::max(identity.inputReportByteLength, identity.outputReportByteLength)));
    Put(std::string(kFunction) + "/report_desc", ModelCollection(identity, spec.reportId));
    if (problem.empty() && ::symlink((dir + kFunction).c_str(), (dir + kLink).c_str()) != 0)
        problem = "cannot link the HID function into the configuration: " + std::string(std::strerror(errno));
}

void UsbGadget::Bind() {
    Text("/UDC", spec.udc);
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

void UsbGadget::Unbind() {
    // An empty name unbinds the gadget from its controller: the host sees it go.
    const int file = ::open((dir + "/UDC").c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return;
    (void)!::write(file, "\n", 1);
    ::close(file);
}

void UsbGadget::Serve() {
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (waits[1].revents) return;
        if (!(waits[0].revents & POLLIN)) continue;
        Bytes output(model->identity().outputReportByteLength);
        const ssize_t got = ::read(fd, output.data(), output.size());
        if (got <= 0) continue;
        output.resize(static_cast<std::size_t>(got));
        Answer(output);
    }
}

void UsbGadget::Answer(std::span<const std::uint8_t> output) {
    if (!unplugged && spec.unplugWhen && spec.unplugWhen(output)) {
        unplugged = true;
        Unbind();
        return;
    }
    // A write waits for the host to take the one before; unplugging ends the wait.
    for (const Bytes& reply : model->onOutputReport(output))
        if (::write(fd, reply.data(), reply.size()) < 0) break;
    if (auto* boot = dynamic_cast<sim::BootSwitch*>(model.get()))
        if (auto next = boot->TakeDownloadMode()) Restart(std::move(next));
}

// As the device does: its reply goes out, then it leaves the bus and comes back in
// download mode, with that mode's ids and reports, in the same port.
void UsbGadget::Restart(std::unique_ptr<sim::DeviceModel> next) {
    pollfd taken{fd, POLLOUT, 0};
    ::poll(&taken, 1, kReplyTakenMs);
    std::this_thread::sleep_for(kRestartDelay);
    std::lock_guard lock(binding);
    if (stopping) return;
    Unbind();
    ::close(fd);
    fd = -1;
    ::unlink((dir + kLink).c_str());
    model = std::move(next);
    Configure();
    Bind();
    ++restarts;
}

void UsbGadget::Stop() {
    {
        std::lock_guard lock(binding);
        if (stopping) return;
        stopping = true;
        Unbind();
    }
    if (!server.joinable()) return;
    const std::uint64_t one = 1;
    (void)!::write(stopFd, &one, sizeof one);
    server.join();
}

void UsbGadget::Remove() {
    // The reverse of Make; what was never made is simply not there.
    ::unlink((dir + kLink).c_str());
    for (const std::string& path : {std::string(kConfig) + kEnglish, std::string(kConfig), std::string(kFunction),
                                    std::string(kEnglish), std::string()})
        ::rmdir((dir + path).c_str());
}

}  // namespace orv::kerneltest
