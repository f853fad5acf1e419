// A composite node's two threads on one descriptor, as the hidraw backend sets them up:
// the report writer writes it while the collection's reader polls and reads it. A packet
// socket pair stands in for the node (it keeps report boundaries), so the real thread
// code runs, also under ThreadSanitizer (scripts/test-tsan.sh).
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/hidraw_collection.h"
#include "platform/linux/report_writer.h"

namespace orv::platform {
namespace {

using namespace std::chrono_literals;
using Report = std::vector<std::uint8_t>;

constexpr std::uint8_t kTouchId = 1;
constexpr std::uint8_t kVendorId = 2;

// A touch collection streaming report 1 and a vendor collection writing and reading report 2.
const std::vector<HidCollection> kTouchThenVendor = {
    {{0x04, 0x0D, 8, 0}, {kTouchId}, {}},
    {{0x01, 0xFF00, 64, 64}, {kVendorId}, {kVendorId}},
};

// The node handle as the backend makes it for writing: a report writer that owns the
// descriptor and closes it, at once or when a stuck write comes back.
class WriterNode : public HidHandle {
public:
    explicit WriterNode(int fd) : writer(fd) {}
    std::optional<HidIdentity> attributes() override { return HidIdentity{0x2965, 0x5023}; }
    std::optional<HidCaps> capabilities() override { return HidCaps{}; }
    HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) override {
        const ReportWriter::Result result = writer.Write(report, timeout);
        if (result.timedOut) return HidStatus::Timeout;
        return result.written == static_cast<ssize_t>(report.size()) ? HidStatus::Ok : HidStatus::Failed;
    }
    HidStatus read(std::span<std::uint8_t>, std::chrono::milliseconds, std::size_t&) override {
        return HidStatus::Failed;  // the collection handle reads the descriptor itself
    }
    HidStatus sendOutputReport(std::span<const std::uint8_t> report) override { return write(report, 800ms); }

private:
    ReportWriter writer;
};

// The node's end goes to the handle; the test plays the device on the other.
struct Node {
    Node() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
        node = ends[0];
        device = ends[1];
    }
    ~Node() { HangUp(); }

    std::unique_ptr<HidHandle> OpenVendor() {
        return MakeCollectionHandle(std::make_unique<WriterNode>(node), node, kTouchThenVendor, 2);
    }
    void Send(std::uint8_t id, std::uint8_t serial) const {
        const std::array<std::uint8_t, 4> report{id, serial, 0, 0};
        ASSERT_EQ(::send(device, report.data(), report.size(), MSG_NOSIGNAL), 4);
    }
    // The next report the handle wrote, empty when the node was closed (or nothing came).
    Report Receive(std::chrono::milliseconds limit = 5s) const {
        pollfd p{device, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return {};
        Report report(256);
        const ssize_t got = ::recv(device, report.data(), report.size(), 0);
        report.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return report;
    }
    // Fills the node's way to the device, so that the next write blocks as a write to a
    // device that takes nothing does; the number of reports queued.
    std::size_t Clog() const {
        const Report filler(64, 0x55);
        std::size_t queued = 0;
        while (::send(node, filler.data(), filler.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) ++queued;
        return queued;
    }
    void HangUp() {
        if (device >= 0) ::close(std::exchange(device, -1));
    }

    int node = -1;  // closed by the handle's writer
    int device = -1;
};

TEST(NodeThreads, RequestsAndRepliesWhileTheOtherCollectionStreams) {
    Node node;
    auto vendor = node.OpenVendor();
    std::thread device([&] {
        // Answers every request with its serial, behind a burst of touch reports.
        for (Report request; !(request = node.Receive()).empty();) {
            for (std::uint8_t i = 0; i < 8; ++i) node.Send(kTouchId, i);
            node.Send(kVendorId, request[1]);
        }
    });
    std::array<std::uint8_t, 64> reply{};
    for (std::uint8_t serial = 0; serial < 100; ++serial) {
        const Report request{kVendorId, serial, 0, 0};
        ASSERT_EQ(vendor->write(request, 1s), HidStatus::Ok);
        std::size_t length = 0;
        ASSERT_EQ(vendor->read(reply, 5s, length), HidStatus::Ok);
        ASSERT_EQ(length, 4u);
        EXPECT_EQ(reply[1], serial);
    }
    vendor.reset();  // closes the node: the device sees the end
    device.join();
}

TEST(NodeThreads, ReadsGoOnWhileAWriteIsStuckAndTheStuckWriterClosesTheNodeLast) {
    Node node;
    const std::size_t queued = node.Clog();
    ASSERT_GT(queued, 0u);
    auto vendor = node.OpenVendor();
    std::array<std::uint8_t, 64> reply{};
    std::size_t length = 0;
    EXPECT_EQ(vendor->read(reply, 0ms, length), HidStatus::Timeout);  // starts the reader

    const Report request(64, kVendorId);
    EXPECT_EQ(vendor->write(request, 50ms), HidStatus::Timeout);
    EXPECT_EQ(vendor->write(request, 5s), HidStatus::Timeout);  // at once: the handle is finished
    node.Send(kVendorId, 7);
    ASSERT_EQ(vendor->read(reply, 5s, length), HidStatus::Ok);
    EXPECT_EQ(reply[1], 7);

    vendor.reset();  // the reader stops; the writer's thread still holds the node
    std::size_t taken = 0;
    while (!node.Receive().empty()) ++taken;
    // The stuck write went out once there was room; then the writer's thread closed the node.
    EXPECT_EQ(taken, queued + 1);
}

TEST(NodeThreads, HangUpEndsAWaitingReadAndAStuckWrite) {
    ::signal(SIGPIPE, SIG_IGN);  // a socket's hang-up raises it; a hidraw node's does not
    Node node;
    node.Clog();
    auto vendor = node.OpenVendor();
    auto write = std::async(std::launch::async, [&] { return vendor->write(Report(64, kVendorId), 5s); });
    auto read = std::async(std::launch::async, [&] {
        std::array<std::uint8_t, 64> reply{};
        std::size_t length = 0;
        return vendor->read(reply, 5s, length);
    });
    std::this_thread::sleep_for(20ms);
    node.HangUp();
    EXPECT_EQ(read.get(), HidStatus::Disconnected);
    EXPECT_EQ(write.get(), HidStatus::Failed);
    EXPECT_TRUE(vendor->discardInput());  // a gone node has nothing to drop and never hangs
}

TEST(NodeThreads, DiscardsWhileTheDeviceSendsAndHangsUp) {
    Node node;
    auto vendor = node.OpenVendor();
    std::atomic<bool> sending{true};
    std::thread device([&] {
        for (int i = 0; i < 500; ++i) node.Send(i % 2 ? kTouchId : kVendorId, static_cast<std::uint8_t>(i));
        node.HangUp();
        sending = false;
    });
    while (sending) EXPECT_TRUE(vendor->discardInput());
    device.join();
    std::array<std::uint8_t, 64> reply{};
    std::size_t length = 0;
    // Whatever the last drop left, the read ends with the node.
    HidStatus status = HidStatus::Ok;
    while (status == HidStatus::Ok) status = vendor->read(reply, 5s, length);
    EXPECT_EQ(status, HidStatus::Disconnected);
}

TEST(NodeThreads, EachCollectionOnItsOwnDescriptorReadsAndWritesAtOnce) {
    // The kernel gives every open file of a node each report; every handle has its own.
    std::array<Node, 3> nodes;
    std::vector<std::thread> users;
    for (Node& node : nodes) {
        users.emplace_back([&node] {
            auto vendor = node.OpenVendor();
            std::array<std::uint8_t, 64> reply{};
            for (std::uint8_t serial = 0; serial < 30; ++serial) {
                ASSERT_EQ(vendor->write(Report{kVendorId, serial}, 1s), HidStatus::Ok);
                ASSERT_EQ(node.Receive(), (Report{kVendorId, serial}));
                node.Send(kTouchId, serial);
                node.Send(kVendorId, serial);
                std::size_t length = 0;
                ASSERT_EQ(vendor->read(reply, 5s, length), HidStatus::Ok);
                EXPECT_EQ(reply[1], serial);
            }
        });
    }
    for (std::thread& user : users) user.join();
}

}  // namespace
}  // namespace orv::platform
