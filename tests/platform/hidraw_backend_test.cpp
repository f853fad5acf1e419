// The hidraw backend against faked hidraw nodes in a umockdev testbed: real
// descriptors, real file descriptors, poll() on a pty that stands in for the node.
#include "platform/linux/hidraw_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <numeric>
#include <ostream>
#include <thread>

#include "tests/platform/hidraw_testbed.h"
#include "tests/platform/stuck_write_bounds.h"

namespace orv::test {
namespace {

using namespace std::chrono_literals;
using platform::HidAccess;
using platform::HidStatus;
using platform::OpenFailure;

Bytes Report(std::uint8_t id, std::size_t length, std::uint8_t seed) {
    Bytes report(length);
    std::iota(report.begin(), report.end(), seed);
    report[0] = id;
    return report;
}

class HidrawBackendTest : public testing::Test {
protected:
    std::unique_ptr<platform::HidHandle> Open(const std::string& path, HidAccess access) {
        OpenFailure why = OpenFailure::Other;
        auto handle = backend.open(path, access, &why);
        EXPECT_NE(handle, nullptr) << path;
        EXPECT_EQ(why, OpenFailure::None);
        return handle;
    }

    // Reads one report into a 64-byte buffer and returns what arrived.
    HidStatus Read(platform::HidHandle& handle, Bytes& got, std::chrono::milliseconds timeout = 1s) {
        Bytes buffer(64);
        std::size_t length = 0;
        const HidStatus status = handle.read(buffer, timeout, length);
        got.assign(buffer.begin(), buffer.begin() + (status == HidStatus::Ok ? length : 0));
        return status;
    }

    HidrawTestbed& bed = Testbed();
    platform::HidrawBackend backend;
};

TEST_F(HidrawBackendTest, ListsNodesInNodeNumberOrder) {
    const auto paths = backend.listInterfaces();
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(*paths, (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw2", "/dev/hidraw3", "/dev/hidraw10"}));
}

struct NodeCase {
    std::string path;
    std::uint16_t vendorId, productId, usagePage, usage, inputLength, outputLength;
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.path; }

class HidrawIdentityTest : public HidrawBackendTest, public testing::WithParamInterface<NodeCase> {};

TEST_P(HidrawIdentityTest, QueryHandleGivesIdsUsageAndReportLengths) {
    const NodeCase& c = GetParam();
    auto handle = Open(c.path, HidAccess::Query);
    ASSERT_NE(handle, nullptr);

    const auto identity = handle->attributes();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->vendorId, c.vendorId);
    EXPECT_EQ(identity->productId, c.productId);

    const auto caps = handle->capabilities();
    ASSERT_TRUE(caps.has_value());
    EXPECT_EQ(caps->usagePage, c.usagePage);
    EXPECT_EQ(caps->usage, c.usage);
    EXPECT_EQ(caps->inputReportByteLength, c.inputLength);
    EXPECT_EQ(caps->outputReportByteLength, c.outputLength);
}

INSTANTIATE_TEST_SUITE_P(Nodes, HidrawIdentityTest,
                         testing::Values(NodeCase{"/dev/hidraw0", 0x2965, 0x5023, 0xFF00, 1, 64, 64},
                                         NodeCase{"/dev/hidraw2", 0x126C, 0x4352, 0xFF00, 1, 65, 65},
                                         NodeCase{"/dev/hidraw10", 0x1AAD, 0xF8FF, 0xFF00, 1, 32, 32}));

// The socket is the sysfs name of the USB device above the node (the testbed's port
// column); a collection of a node is in its node's socket.
TEST_F(HidrawBackendTest, EachNodeShowsTheUsbPortItIsPluggedInto) {
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/hidraw10", "1-1.4"}, {"/dev/hidraw0", "1-2"}, {"/dev/hidraw2", "1-3"},
        {"/dev/hidraw2#1", "1-3"}, {"/dev/hidraw99", ""},
    };
    for (const auto& [path, port] : cases) EXPECT_EQ(backend.portPath(path), port) << path;
}

TEST_F(HidrawBackendTest, MissingNodeIsNotFound) {
    OpenFailure why = OpenFailure::None;
    EXPECT_EQ(backend.open("/dev/hidraw99", HidAccess::Query, &why), nullptr);
    EXPECT_EQ(why, OpenFailure::NotFound);
}

TEST_F(HidrawBackendTest, RepliesComeBackOneReportPerRead) {
    auto writer = Open("/dev/hidraw0", HidAccess::Write);
    auto reader = Open("/dev/hidraw0", HidAccess::Read);
    ASSERT_TRUE(writer && reader);

    const Bytes first = Report(1, 64, 10);
    const Bytes second = Report(1, 64, 90);
    ASSERT_EQ(writer->write(first, 200ms), HidStatus::Ok);
    ASSERT_EQ(writer->write(second, 200ms), HidStatus::Ok);
    EXPECT_EQ(bed.vendor64.Received(), (std::vector<Bytes>{first, second}));

    Bytes got;
    ASSERT_EQ(Read(*reader, got), HidStatus::Ok);
    EXPECT_EQ(got, first);
    ASSERT_EQ(Read(*reader, got), HidStatus::Ok);
    EXPECT_EQ(got, second);
    EXPECT_EQ(Read(*reader, got, 50ms), HidStatus::Timeout);
}

TEST_F(HidrawBackendTest, UnnumberedReplyArrivesWithoutTheIdByte) {
    auto handle = Open("/dev/hidraw2", HidAccess::ReadWrite);
    ASSERT_NE(handle, nullptr);

    const Bytes written = Report(0, 65, 1);  // report id 0, then 64 data bytes
    ASSERT_EQ(handle->write(written, 200ms), HidStatus::Ok);
    Bytes got;
    ASSERT_EQ(Read(*handle, got), HidStatus::Ok);
    EXPECT_EQ(got, Bytes(written.begin() + 1, written.end()));
}

TEST_F(HidrawBackendTest, LongerReportIsCutToTheBuffer) {
    auto handle = Open("/dev/hidraw0", HidAccess::Read);
    ASSERT_NE(handle, nullptr);
    const Bytes report = Report(1, 64, 5);
    bed.vendor64.QueueInput(report);

    Bytes buffer(32);
    std::size_t length = 0;
    ASSERT_EQ(handle->read(buffer, 1s, length), HidStatus::Ok);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(buffer, Bytes(report.begin(), report.begin() + 32));
}

TEST_F(HidrawBackendTest, ReadWakesWhenALateReplyArrives) {
    auto handle = Open("/dev/hidraw10", HidAccess::Read);
    ASSERT_NE(handle, nullptr);
    const Bytes reply = Report(1, 32, 40);
    std::thread device([this, &reply] {
        std::this_thread::sleep_for(30ms);
        bed.vendor32.QueueInput(reply);
    });
    Bytes got;
    EXPECT_EQ(Read(*handle, got, 5s), HidStatus::Ok);
    EXPECT_EQ(got, reply);
    device.join();
}

TEST_F(HidrawBackendTest, ReadWithoutReplyTimesOutAfterTheTimeout) {
    auto handle = Open("/dev/hidraw10", HidAccess::Read);
    ASSERT_NE(handle, nullptr);
    const auto timeout = 150ms;
    const auto start = std::chrono::steady_clock::now();
    Bytes got;
    EXPECT_EQ(Read(*handle, got, timeout), HidStatus::Timeout);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, timeout);
    EXPECT_LT(waited, timeout + 1s);  // bounded by the time-out, not stuck in read()
}

// A device that takes no output report keeps the write in the kernel for seconds; the
// write still fails within its time-out, the handle is finished, and closing it does
// not wait for the kernel (bounds far from the time-out only tell apart a write that
// waited for the kernel from one that did not).
TEST_F(HidrawBackendTest, WriteToAStalledDeviceTimesOutWhateverTheKernelDoes) {
    for (const HidAccess access : {HidAccess::Write, HidAccess::ReadWrite}) {
        auto handle = Open("/dev/hidraw10", access);
        ASSERT_NE(handle, nullptr);
        bed.vendor32.StallWrites();
        const auto timeout = 100ms;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(handle->write(Report(1, 32, 0), timeout), HidStatus::Timeout);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, timeout);
        EXPECT_LT(waited, timeout + 1s);
        EXPECT_TRUE(bed.vendor32.Received().empty());

        start = std::chrono::steady_clock::now();
        EXPECT_EQ(handle->write(Report(1, 32, 0), 10s), HidStatus::Timeout) << "a finished handle writes no more";
        handle.reset();  // the write is still in the kernel
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        bed.vendor32.Reset();  // the USB stack gives up on it
    }
}

// The output request has no caller's time-out: on a device that takes nothing it
// gives up after the writer's own limit of 800 ms, not later and not when the kernel does.
TEST_F(HidrawBackendTest, StalledOutputRequestGivesUpAfterItsOwnLimit) {
    auto handle = Open("/dev/hidraw10", HidAccess::Write);
    ASSERT_NE(handle, nullptr);
    bed.vendor32.StallWrites();
    std::promise<void> returned;
    // A request that waits for the kernel is let go later, so the test fails instead of hanging.
    std::thread usbStack([this, done = returned.get_future()] {
        if (done.wait_for(kKernelGivesUp) != std::future_status::ready) bed.vendor32.Reset();
    });
    const auto start = std::chrono::steady_clock::now();
    const HidStatus status = handle->sendOutputReport(Report(1, 32, 0));
    const auto waited = std::chrono::steady_clock::now() - start;
    returned.set_value();
    usbStack.join();
    EXPECT_EQ(status, HidStatus::Timeout);
    EXPECT_TRUE(WaitedItsTimeOut(waited, 800ms));
    handle.reset();  // the request is still in the kernel
    bed.vendor32.Reset();
}

TEST_F(HidrawBackendTest, OutputReportGoesThroughTheOutputRequest) {
    auto handle = Open("/dev/hidraw0", HidAccess::Write);
    ASSERT_NE(handle, nullptr);
    bed.vendor64.SetEcho(false);
    const Bytes report = Report(1, 64, 7);
    EXPECT_EQ(handle->sendOutputReport(report), HidStatus::Ok);
    EXPECT_EQ(bed.vendor64.Received(), std::vector<Bytes>{report});
}

// The census keeps its reading while the change count stands; a udev event of a hidraw
// node moves it.
TEST_F(HidrawBackendTest, ChangeCountMovesOnlyWithHidrawEvents) {
    const auto before = backend.changeCount();
    ASSERT_TRUE(before.has_value()) << "no udev monitor under the test bed";
    EXPECT_EQ(backend.changeCount(), before);
    auto handle = Open("/dev/hidraw0", HidAccess::Read);  // using a node is no change
    EXPECT_EQ(backend.changeCount(), before);

    bed.sendHidrawEvent("change");
    std::optional<std::uint64_t> after = backend.changeCount();
    // The event travels through a socket: give it a moment.
    for (int i = 0; i < 100 && after == before; ++i) {
        std::this_thread::sleep_for(10ms);
        after = backend.changeCount();
    }
    EXPECT_GT(after.value_or(0), *before);
}

TEST_F(HidrawBackendTest, UnplugEndsWaitingAndLaterTransfers) {
    auto writer = Open("/dev/hidraw3", HidAccess::Write);
    auto reader = Open("/dev/hidraw3", HidAccess::Read);
    ASSERT_TRUE(writer && reader);
    bed.unpluggable.SetEcho(false);
    ASSERT_EQ(writer->write(Report(1, 64, 0), 200ms), HidStatus::Ok);

    // A read waiting for a reply when the device goes; it must not sit out its time-out.
    auto waiting = std::async(std::launch::async, [&] {
        Bytes got;
        return Read(*reader, got, 30s);
    });
    bed.unpluggable.Unplug();
    EXPECT_EQ(waiting.get(), HidStatus::Disconnected);

    Bytes got;
    EXPECT_EQ(Read(*reader, got, 30s), HidStatus::Disconnected);
    EXPECT_EQ(writer->write(Report(1, 64, 0), 30s), HidStatus::Disconnected);
}

}  // namespace
}  // namespace orv::test
