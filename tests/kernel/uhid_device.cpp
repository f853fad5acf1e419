/*
 * Makes a virtual HID device in the running kernel by writing a UHID_CREATE2 event to /dev/uhid,
 * and finds the hidraw node the kernel gives it by matching the uniq string in sysfs. After a
 * successful create, a server thread polls the uhid descriptor and an eventfd. It passes output
 * reports to the answer function and sends back the returned reports as input. It refuses get and
 * set report requests at once. The destructor destroys the device first, then wakes the thread
 * through the eventfd, joins it and only then closes both descriptors, so the thread never polls a
 * closed descriptor.
 */
#include "tests/kernel/uhid_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace orv::kerneltest {

namespace {

using namespace std::chrono_literals;

// Waits are bounded so that a kernel that never answers fails the test, not the VM.
constexpr auto kPatience = 10s;
// Both polling loops below step by kStep up to kPatience, so they make at most 5000 tries.
constexpr auto kStep = 2ms;

// When the file cannot be opened, nothing is streamed and the result is an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The hidrawN whose hid device carries uniq, or empty.
std::string NodeWithUniq(const std::string& uniq) {
    DIR* dir = ::opendir("/sys/class/hidraw");
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // rfind at position 0 is a prefix test; it skips "." and ".." and anything that is not a
        // hidraw entry.
        if (name.rfind("hidraw", 0) != 0) continue;
        const std::string uevent = ReadText("/sys/class/hidraw/" + name + "/device/uevent");
        // The trailing newline is part of the match, so uniq "ab" does not match a device whose
        // uniq is "abc". If several nodes match, the last one read wins.
        if (uevent.find("HID_UNIQ=" + uniq + "\n") != std::string::npos) found = name;
    }
    ::closedir(dir);
    return found;
}

}  // namespace

UhidDevice::UhidDevice(UhidSpec spec_, Answer answer_) : spec(std::move(spec_)), answer(std::move(answer_)) {
    fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    stopFd = ::eventfd(0, EFD_CLOEXEC);
    // If either open fails, nothing is created and no thread starts.
    if (fd < 0 || stopFd < 0) return;

    uhid_event create{};
    create.type = UHID_CREATE2;
    // snprintf truncates to the field's size and always terminates the string.
    std::snprintf(reinterpret_cast<char*>(create.u.create2.name), sizeof create.u.create2.name,
                  "orv kernel test %s", spec.uniq.c_str());
    std::snprintf(reinterpret_cast<char*>(create.u.create2.uniq), sizeof create.u.create2.uniq, "%s",
                  spec.uniq.c_str());
    create.u.create2.rd_size = static_cast<__u16>(spec.descriptor.size());
    std::copy(spec.descriptor.begin(), spec.descriptor.end(), create.u.create2.rd_data);
    create.u.create2.bus = 0x03;  // USB, as the family's devices are
    create.u.create2.vendor = spec.vendorId;
    create.u.create2.product = spec.productId;
    // On a failed create, fd goes back to -1 so that ok() reports false and the destructor does
    // not close it a second time.
    if (!Write(&create, sizeof create)) {
        ::close(fd);
        fd = -1;
        return;
    }
    // Set before the thread starts, so an Unplug from either thread finds the device plugged.
    plugged = true;
    server = std::thread([this] { Serve(); });
}

UhidDevice::~UhidDevice() {
    Unplug();
    if (server.joinable()) {
        const std::uint64_t one = 1;
        (void)!::write(stopFd, &one, sizeof one);
        server.join();
    }
    if (fd >= 0) ::close(fd);
    if (stopFd >= 0) ::close(stopFd);
}

bool UhidDevice::Write(const void* event, std::size_t size) {
    // A short write counts as a failure.
    return ::write(fd, event, size) == static_cast<ssize_t>(size);
}

std::string UhidDevice::WaitForNode() const {
    for (auto waited = 0ms; waited < kPatience; waited += kStep) {
        const std::string name = NodeWithUniq(spec.uniq);
        struct stat node{};
        // sysfs shows the device a moment before devtmpfs has its node.
        if (!name.empty() && ::stat(("/dev/" + name).c_str(), &node) == 0) return "/dev/" + name;
        std::this_thread::sleep_for(kStep);
    }
    return {};
}

bool UhidDevice::Send(std::span<const std::uint8_t> report) {
    uhid_event input{};
    input.type = UHID_INPUT2;
    // Reports longer than the event's data field are cut to its size instead of overrunning it.
    input.u.input2.size = static_cast<__u16>(std::min(report.size(), sizeof input.u.input2.data));
    std::copy_n(report.begin(), input.u.input2.size, input.u.input2.data);
    return Write(&input, sizeof input);
}

void UhidDevice::Unplug() {
    // exchange lets only the first caller, on the test thread or the server thread, send
    // UHID_DESTROY; later calls do nothing.
    if (!plugged.exchange(false)) return;
    uhid_event destroy{};
    destroy.type = UHID_DESTROY;
    Write(&destroy, sizeof destroy);
}

void UhidDevice::Serve() {
    for (;;) {
        // Rebuilt on each round because poll overwrites revents.
        pollfd waits[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // A failed poll, such as an interrupted one, is simply retried.
        if (::poll(waits, 2, -1) < 0) continue;
        // A stop request wins over any pending kernel event.
        if (waits[1].revents) return;
        uhid_event event{};
        if (::read(fd, &event, sizeof event) <= 0) continue;
        switch (event.type) {
        case UHID_OUTPUT: {
            // Counted before the unplug check, so a test using UnplugOnNextOutput still sees a
            // count of 1.
            ++outputs;
            if (unplugOnOutput) {
                Unplug();
                break;
            }
            // The answer runs on this server thread. Each report it returns goes out as unasked
            // input, and Sends after an unplug just fail.
            for (const Bytes& reply : answer({event.u.output.data, event.u.output.size})) Send(reply);
            break;
        }
        case UHID_GET_REPORT: {
            // No feature reports here: refuse at once rather than let the kernel wait.
            uhid_event reply{};
            reply.type = UHID_GET_REPORT_REPLY;
            // The reply carries the request's id so the kernel can pair it with the waiting
            // request.
            reply.u.get_report_reply.id = event.u.get_report.id;
            reply.u.get_report_reply.err = EIO;
            Write(&reply, sizeof reply);
            break;
        }
        case UHID_SET_REPORT: {
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = event.u.set_report.id;
            reply.u.set_report_reply.err = EIO;
            Write(&reply, sizeof reply);
            break;
        }
        default:
            break;  // start, stop, open and close need no answer
        }
    }
}

pid_t ThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

bool WaitUntilBlockedIn(pid_t tid, std::initializer_list<long> syscalls) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    for (auto waited = 0ms; waited < kPatience; waited += kStep) {
        // "running" while on a CPU, else the number of the call it sleeps in.
        std::istringstream line(ReadText(path));
        // A "running" line fails the extraction and leaves -1, which matches no call, so polling
        // goes on.
        long number = -1;
        if (line >> number && std::find(syscalls.begin(), syscalls.end(), number) != syscalls.end())
            return true;
        std::this_thread::sleep_for(kStep);
    }
    return false;
}

}  // namespace orv::kerneltest
