// The hidraw backend's own threads on plain descriptors, so that they also run under
// ThreadSanitizer (the umockdev preload does not sit well with it): the report writer
// on a pipe, the composite reader on a packet socket pair standing in for the node.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/hidraw_collection.h"
#include "platform/linux/report_writer.h"

namespace orv::platform {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until fd is readable and reads what is there; -1 when nothing came.
ssize_t ReadWhenReady(int fd, std::span<std::uint8_t> into, std::chrono::milliseconds limit = 5s) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return -1;
    return ::read(fd, into.data(), into.size());
}

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    ~Pipe() {
        for (int end : ends)
            if (end >= 0) ::close(end);
    }
    int TakeWriteEnd() { return std::exchange(ends[1], -1); }
    int readEnd() const { return ends[0]; }
    int ends[2] = {-1, -1};
};

TEST(ReportWriterThread, WritesReportsInOrderFromItsThread) {
    Pipe pipe;
    ReportWriter writer(pipe.TakeWriteEnd());
    for (std::uint8_t id = 1; id <= 20; ++id) {
        const std::array<std::uint8_t, 3> report{id, 0xAA, id};
        const auto result = writer.Write(report, 1s);
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.written, 3);
        std::array<std::uint8_t, 3> got{};
        ASSERT_EQ(ReadWhenReady(pipe.readEnd(), got), 3);
        EXPECT_EQ(got, report);
    }
    // The output request is not a pipe's: an error, not a time-out.
    const std::array<std::uint8_t, 2> report{2, 0};
    const auto request = writer.Write(report, 1s, ReportWriter::Kind::OutputRequest);
    EXPECT_FALSE(request.timedOut);
    EXPECT_LT(request.written, 0);
    EXPECT_NE(request.error, 0);
}

TEST(ReportWriterThread, StuckWriteTimesOutAndTheThreadClosesTheDescriptorWhenItReturns) {
    Pipe pipe;
    const int writeEnd = pipe.TakeWriteEnd();
    // Fill the pipe so that the next write blocks, as a write to a device that takes nothing.
    ASSERT_EQ(::fcntl(writeEnd, F_SETFL, O_NONBLOCK), 0);
    std::vector<std::uint8_t> filler(4096, 0x55);
    std::size_t queued = 0;
    for (ssize_t n; (n = ::write(writeEnd, filler.data(), filler.size())) > 0;) queued += static_cast<std::size_t>(n);
    ASSERT_EQ(::fcntl(writeEnd, F_SETFL, 0), 0);
    {
        ReportWriter writer(writeEnd);
        const std::vector<std::uint8_t> report(64, 0x01);
        EXPECT_TRUE(writer.Write(report, 50ms).timedOut);
        EXPECT_TRUE(writer.Write(report, 5s).timedOut);  // at once: the handle is finished
    }  // the writer goes while its write is still blocked
    // Emptying the pipe lets the abandoned write finish; then its thread closes the
    // descriptor, which the read end sees as end of file after the 64 bytes.
    std::vector<std::uint8_t> drained(queued + 64 + 1);
    std::size_t total = 0;
    for (ssize_t n; (n = ReadWhenReady(pipe.readEnd(), {drained.data() + total, drained.size() - total})) > 0;)
        total += static_cast<std::size_t>(n);
    EXPECT_EQ(total, queued + 64);
}

// A node handle that only records what is written through it.
class RecordingNode : public HidHandle {
public:
    std::optional<HidIdentity> attributes() override { return HidIdentity{0x1234, 0x5678}; }
    std::optional<HidCaps> capabilities() override { return HidCaps{}; }
    HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds) override {
        written.emplace_back(report.begin(), report.end());
        return HidStatus::Ok;
    }
    HidStatus read(std::span<std::uint8_t>, std::chrono::milliseconds, std::size_t&) override {
        return HidStatus::Failed;  // the collection handle reads the descriptor itself
    }
    HidStatus sendOutputReport(std::span<const std::uint8_t> report) override { return write(report, 0ms); }
    std::vector<std::vector<std::uint8_t>> written;
};

// A touch collection streaming report 1 and a vendor collection with report 2.
const std::vector<HidCollection> kTouchThenVendor = {
    {{0x04, 0x0D, 8, 0}, {1}, {}},
    {{0x01, 0xFF00, 64, 64}, {2}, {2}},
};

struct SocketNode {
    SocketNode() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0); }
    ~SocketNode() {
        for (int end : ends)
            if (end >= 0) ::close(end);
    }
    void Send(std::uint8_t id, std::uint8_t serial) {
        const std::array<std::uint8_t, 4> report{id, serial, 0, 0};
        ASSERT_EQ(::send(device(), report.data(), report.size(), MSG_NOSIGNAL), 4);
    }
    void Unplug() { ::close(std::exchange(ends[1], -1)); }
    int node() const { return ends[0]; }
    int device() const { return ends[1]; }
    int ends[2] = {-1, -1};
};

TEST(CollectionReaderThread, VendorRepliesArriveInOrderWhileTheTouchCollectionStreams) {
    SocketNode socket;
    auto vendor = MakeCollectionHandle(std::make_unique<RecordingNode>(), socket.node(), kTouchThenVendor, 2);
    constexpr int kReplies = 50;
    std::atomic<bool> streaming{true};
    std::thread device([&] {
        // Forty touch reports around every reply: far more than a queue of 64 holds.
        for (int reply = 0; reply < kReplies; ++reply) {
            for (int i = 0; i < 40; ++i) socket.Send(1, static_cast<std::uint8_t>(i));
            socket.Send(2, static_cast<std::uint8_t>(reply));
        }
        while (streaming) {
            socket.Send(1, 0);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::vector<int> serials;
    std::array<std::uint8_t, 64> buffer{};
    for (int reply = 0; reply < kReplies; ++reply) {
        std::size_t length = 0;
        ASSERT_EQ(vendor->read(buffer, 5s, length), HidStatus::Ok);
        ASSERT_EQ(length, 4u);
        EXPECT_EQ(buffer[0], 2);
        serials.push_back(buffer[1]);
    }
    // Only touch reports come now: a read times out, a drop leaves nothing.
    std::size_t length = 0;
    EXPECT_EQ(vendor->read(buffer, 30ms, length), HidStatus::Timeout);
    EXPECT_TRUE(vendor->discardInput());
    streaming = false;
    device.join();
    std::vector<int> expected(kReplies);
    for (int i = 0; i < kReplies; ++i) expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(serials, expected);
}

TEST(CollectionReaderThread, DiscardDropsWhatWasThereAndLaterRepliesStillCome) {
    SocketNode socket;
    auto vendor = MakeCollectionHandle(std::make_unique<RecordingNode>(), socket.node(), kTouchThenVendor, 2);
    std::array<std::uint8_t, 64> buffer{};
    std::size_t length = 0;
    EXPECT_EQ(vendor->read(buffer, 1ms, length), HidStatus::Timeout);  // starts the reader
    for (std::uint8_t i = 0; i < 10; ++i) socket.Send(2, i);
    ASSERT_TRUE(vendor->discardInput());
    socket.Send(2, 99);
    ASSERT_EQ(vendor->read(buffer, 5s, length), HidStatus::Ok);
    EXPECT_EQ(buffer[1], 99);
}

TEST(CollectionReaderThread, UnplugEndsAWaitingReadAsDisconnected) {
    SocketNode socket;
    auto vendor = MakeCollectionHandle(std::make_unique<RecordingNode>(), socket.node(), kTouchThenVendor, 2);
    std::thread device([&] {
        std::this_thread::sleep_for(20ms);
        socket.Send(1, 0);
        socket.Unplug();
    });
    std::array<std::uint8_t, 64> buffer{};
    std::size_t length = 0;
    EXPECT_EQ(vendor->read(buffer, 5s, length), HidStatus::Disconnected);
    device.join();
    EXPECT_EQ(vendor->read(buffer, 5s, length), HidStatus::Disconnected);
    EXPECT_TRUE(vendor->discardInput());  // a gone node has nothing to drop and never hangs
}

}  // namespace
}  // namespace orv::platform
