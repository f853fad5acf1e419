#include "platform/linux/hidraw_backend.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/report_descriptor.h"
#include "platform/linux/hidraw_collection.h"
#include "platform/linux/report_writer.h"
#include "platform/linux/udev_scan.h"

namespace orv::platform {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Kernel errors that mean the device is gone: EIO from read, ENODEV from write.
bool IsUnplugError(int error) { return error == ENODEV || error == EIO; }

constexpr short kGone = POLLERR | POLLHUP | POLLNVAL;

// The synchronous output request has no caller's time-out; it gets the longest that
// any write of the programs is given.
constexpr milliseconds kOutputRequestLimit{800};

// Waits for events on fd until the deadline, restarting after signals with the time
// that is left. Returns the revents, 0 on time-out, -1 on failure.
int PollUntil(int fd, short events, steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
        const int waitMs = static_cast<int>(std::clamp<milliseconds::rep>(left.count(), 0, INT_MAX));
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready > 0) return p.revents;
        if (ready == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

using Descriptor = std::vector<std::uint8_t>;

// The report descriptor of an open node.
std::optional<Descriptor> NodeDescriptor(int fd) {
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size < 0) return std::nullopt;
    // The kernel refuses a request for the full HID_MAX_DESCRIPTOR_SIZE.
    hidraw_report_descriptor descriptor{};
    descriptor.size = static_cast<__u32>(std::min(size, HID_MAX_DESCRIPTOR_SIZE - 1));
    if (::ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return std::nullopt;
    return Descriptor(descriptor.value, descriptor.value + descriptor.size);
}

// The report descriptor of a listed node from its hid device in sysfs, so that listing
// opens no node; nullopt when it cannot be read.
std::optional<Descriptor> SysfsDescriptor(udev_device& node) {
    udev_device* hid = udev_device_get_parent_with_subsystem_devtype(&node, "hid", nullptr);
    const char* syspath = hid ? udev_device_get_syspath(hid) : nullptr;
    if (!syspath) return std::nullopt;
    const int fd = ::open((std::string(syspath) + "/report_descriptor").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Descriptor bytes(HID_MAX_DESCRIPTOR_SIZE);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

class HidrawHandle : public HidHandle {
public:
    // A handle that writes hands its descriptor to a ReportWriter, which closes it.
    HidrawHandle(int fd, bool writes) : fd(fd), writer(writes ? std::make_unique<ReportWriter>(fd) : nullptr) {}
    ~HidrawHandle() override {
        if (!writer) ::close(fd);
    }

    HidrawHandle(const HidrawHandle&) = delete;
    HidrawHandle& operator=(const HidrawHandle&) = delete;

    std::optional<HidIdentity> attributes() override {
        hidraw_devinfo info{};
        if (::ioctl(fd, HIDIOCGRAWINFO, &info) < 0) return std::nullopt;
        // The kernel declares the ids signed.
        return HidIdentity{static_cast<std::uint16_t>(info.vendor),
                           static_cast<std::uint16_t>(info.product)};
    }

    std::optional<HidCaps> capabilities() override {
        const auto descriptor = NodeDescriptor(fd);
        if (!descriptor) return std::nullopt;
        return ParseReportDescriptor(*descriptor);
    }

    HidStatus write(std::span<const std::uint8_t> report, milliseconds timeout) override {
        return Send(report, timeout, ReportWriter::Kind::Write);
    }

    HidStatus read(std::span<std::uint8_t> dest, milliseconds timeout, std::size_t& length) override {
        const auto deadline = steady_clock::now() + timeout;
        for (;;) {
            const int ready = PollUntil(fd, POLLIN, deadline);
            if (ready < 0) return HidStatus::Failed;
            if (ready == 0) return HidStatus::Timeout;
            // A report that came before the device went is still read: a device may
            // answer and restart at once.
            if ((ready & kGone) && !(ready & POLLIN)) return HidStatus::Disconnected;
            // One report per read; a longer one is cut to dest by the kernel.
            const ssize_t got = ::read(fd, dest.data(), dest.size());
            if (got > 0) {
                length = static_cast<std::size_t>(got);
                return HidStatus::Ok;
            }
            if (got == 0) return HidStatus::Disconnected;
            // The node is non-blocking: a report taken away since poll sends us back
            // to wait for the time that is left.
            if (errno == EAGAIN || errno == EINTR) continue;
            return IsUnplugError(errno) ? HidStatus::Disconnected : HidStatus::Failed;
        }
    }

    HidStatus sendOutputReport(std::span<const std::uint8_t> report) override {
        return Send(report, kOutputRequestLimit, ReportWriter::Kind::OutputRequest);
    }

private:
    HidStatus Send(std::span<const std::uint8_t> report, milliseconds timeout, ReportWriter::Kind kind) {
        if (!writer) return HidStatus::Failed;
        const ReportWriter::Result result = writer->Write(report, timeout, kind);
        if (result.timedOut) return HidStatus::Timeout;
        errno = result.error;
        return Sent(result.written, report.size());
    }

    static HidStatus Sent(ssize_t result, std::size_t expected) {
        if (result < 0) return IsUnplugError(errno) ? HidStatus::Disconnected : HidStatus::Failed;
        return static_cast<std::size_t>(result) == expected ? HidStatus::Ok : HidStatus::Failed;
    }

    int fd;
    std::unique_ptr<ReportWriter> writer;
};

int OpenFlags(HidAccess access) {
    // Non-blocking so that a read after poll can never hang; hidraw writes ignore it.
    const int common = O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    switch (access) {
    case HidAccess::Query:
    case HidAccess::Read:
        return common | O_RDONLY;
    case HidAccess::Write:
        return common | O_WRONLY;
    case HidAccess::ReadWrite:
        return common | O_RDWR;
    }
    return common | O_RDONLY;
}

OpenFailure FailureOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return OpenFailure::PermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return OpenFailure::NotFound;
    default:
        return OpenFailure::Other;
    }
}

// The node number of "/dev/hidrawN"; paths without one sort after those with one.
unsigned long NodeNumber(const std::string& path) {
    const auto digits = path.find_last_not_of("0123456789") + 1;
    if (digits == path.size()) return ULONG_MAX;
    return std::strtoul(path.c_str() + digits, nullptr, 10);
}

}  // namespace

std::optional<std::uint64_t> HidrawBackend::changeCount() { return monitor.Count(); }

std::string HidrawBackend::portPath(const std::string& path) {
    const std::string node = SplitCandidatePath(path).node;
    return UsbPortPath("hidraw", node.substr(node.find_last_of('/') + 1));
}

std::optional<std::vector<std::string>> HidrawBackend::listInterfaces() {
    struct Node {
        std::string path;
        std::size_t collections;  // top-level collections; a node with one or none is listed whole
    };
    std::vector<Node> nodes;
    const bool listed = ForEachUdevDevice("hidraw", [&nodes](udev_device& device) {
        const char* node = udev_device_get_devnode(&device);
        if (!node) return;
        const auto descriptor = SysfsDescriptor(device);
        nodes.push_back({node, descriptor ? ParseTopLevelCollections(*descriptor).size() : 0});
    });
    if (!listed) return std::nullopt;
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
        const auto na = NodeNumber(a.path);
        const auto nb = NodeNumber(b.path);
        return na != nb ? na < nb : a.path < b.path;
    });
    std::vector<std::string> paths;
    for (const Node& node : nodes) {
        if (node.collections < 2) {
            paths.push_back(node.path);
            continue;
        }
        for (std::size_t number = 1; number <= node.collections; ++number)
            paths.push_back(CollectionPath(node.path, number));
    }
    return paths;
}

std::unique_ptr<HidHandle> HidrawBackend::open(const std::string& path, HidAccess access,
                                               OpenFailure* why) {
    const CandidatePath candidate = SplitCandidatePath(path);
    // Plain open(): test harnesses that stand in for device nodes watch this call.
    const int fd = ::open(candidate.node.c_str(), OpenFlags(access));
    if (why) *why = fd < 0 ? FailureOf(errno) : OpenFailure::None;
    if (fd < 0) return nullptr;
    auto node = std::make_unique<HidrawHandle>(fd, access == HidAccess::Write || access == HidAccess::ReadWrite);
    if (candidate.collection == 0) return node;
    // The collection is looked up in the open node's own descriptor: a node replaced
    // since the listing without that collection is not found.
    const auto descriptor = NodeDescriptor(fd);
    const auto collections = descriptor ? ParseTopLevelCollections(*descriptor) : std::vector<HidCollection>{};
    if (candidate.collection > collections.size()) {
        if (why) *why = OpenFailure::NotFound;
        return nullptr;
    }
    return MakeCollectionHandle(std::move(node), fd, collections, candidate.collection);
}

}  // namespace orv::platform
