// Unplug under the kernel's hidraw driver: a waiting read, writes and the link end
// with a hang-up, and a node number freed by an unplug goes to the next device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "link/hid_finder.h"
#include "link/hid_link.h"
#include "platform/linux/hidraw_backend.h"
#include "tests/kernel/plugged_controller.h"
#include "protocol/command_frame.h"
#include "engine/utility/frame_port.h"

namespace orv::kerneltest {
namespace {

using namespace std::chrono_literals;
using platform::HidAccess;
using platform::HidStatus;

// These ids plug the PluggedController and are also the ids FindController searches for.
constexpr std::uint16_t kVendor = 0x2965;
constexpr std::uint16_t kProduct = 0x5023;

// A touch-address read-parameters frame as raw bytes, used for raw writes, backend writes and
// comparisons with what a device received.
Bytes ReadParametersFrame() {
    Frame frame{};
    utility::BuildAddressedFrame(frame, utility::kTouchAddress, utility::kReadParameters);
    return Bytes(frame.begin(), frame.end());
}

TEST(Unplug, ABlockedReadOfTheNodeFailsWithEioAndTheNodeHangsUp) {
    PluggedController controller(kVendor, kProduct);
    ASSERT_FALSE(controller.Node().empty());
    // Without O_NONBLOCK the read below sleeps in the kernel until a report arrives or the device
    // goes.
    const int fd = ::open(controller.Node().c_str(), O_RDWR | O_CLOEXEC);  // blocking reads
    ASSERT_GE(fd, 0);

    // The reader thread publishes its kernel thread id here, and the main thread spins until it is
    // set.
    std::atomic<pid_t> reader{0};
    auto read = std::async(std::launch::async, [&] {
        reader = ThreadId();
        std::uint8_t report[kFrameLength];
        const ssize_t got = ::read(fd, report, sizeof report);
        // errno is taken right after the read, before anything else can change it.
        return got < 0 ? errno : 0;
    });
    while (reader == 0) std::this_thread::yield();
    // Unplugging only once the read is sleeping in SYS_read makes the test cover a pending read,
    // not one that starts after the device is gone.
    ASSERT_TRUE(WaitUntilBlockedIn(reader, {SYS_read}));
    controller.Device().Unplug();

    EXPECT_EQ(read.get(), EIO);
    pollfd p{fd, POLLIN | POLLOUT, 0};
    // With a zero timeout, a result of 1 means the descriptor already has events.
    ASSERT_EQ(::poll(&p, 1, 0), 1);
    // Both the error and the hang-up bits must be set.
    EXPECT_EQ(p.revents & (POLLERR | POLLHUP), POLLERR | POLLHUP);
    const Bytes frame = ReadParametersFrame();
    EXPECT_EQ(::write(fd, frame.data(), frame.size()), -1);
    EXPECT_EQ(errno, ENODEV);
    struct stat gone{};
    // After the unplug the /dev node must be gone.
    EXPECT_NE(::stat(controller.Node().c_str(), &gone), 0) << "the node outlived its device";
    ::close(fd);
}

TEST(Unplug, TheBackendsWaitingReadEndsDisconnectedAndSoDoesEveryLaterCall) {
    PluggedController controller(kVendor, kProduct);
    ASSERT_FALSE(controller.Node().empty());
    platform::HidrawBackend backend;
    auto handle = backend.open(controller.Node(), HidAccess::ReadWrite);
    ASSERT_TRUE(handle);

    std::atomic<pid_t> reader{0};
    auto read = std::async(std::launch::async, [&] {
        reader = ThreadId();
        Bytes report(kFrameLength);
        std::size_t length = 0;
        return handle->read(report, 10000ms, length);
    });
    while (reader == 0) std::this_thread::yield();
    // The backend's timed read waits in poll or ppoll rather than in read, so either call counts
    // as pending.
    ASSERT_TRUE(WaitUntilBlockedIn(reader, {SYS_poll, SYS_ppoll}));
    controller.Device().Unplug();

    EXPECT_EQ(read.get(), HidStatus::Disconnected);
    Bytes report(kFrameLength);
    std::size_t length = 0;
    // After the disconnect, every later call must report Disconnected, not a timeout or another
    // failure.
    EXPECT_EQ(handle->read(report, 1000ms, length), HidStatus::Disconnected);
    EXPECT_EQ(handle->write(ReadParametersFrame(), 1000ms), HidStatus::Disconnected);
    EXPECT_EQ(handle->sendOutputReport(ReadParametersFrame()), HidStatus::Disconnected);
}

// As a device that answers and restarts at once: its answer is read before the hang-up.
TEST(Unplug, AReportThatCameBeforeTheDeviceWentIsReadBeforeTheHangUp) {
    PluggedController controller(kVendor, kProduct);
    ASSERT_FALSE(controller.Node().empty());
    platform::HidrawBackend backend;
    auto handle = backend.open(controller.Node(), HidAccess::Read);
    ASSERT_TRUE(handle);
    Bytes answer(kFrameLength, 0x5A);
    // Byte 0 carries the report id because the reports are numbered.
    answer[0] = kVendorReportId;
    ASSERT_TRUE(controller.Device().Send(answer));
    // No read happens between Send and Unplug, so the report is already queued on the node when
    // the hang-up comes.
    controller.Device().Unplug();

    Bytes report(kFrameLength);
    std::size_t length = 0;
    ASSERT_EQ(handle->read(report, 1000ms, length), HidStatus::Ok);
    // Only the first length bytes are compared, because the buffer may be longer than the report.
    EXPECT_EQ(Bytes(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(length)), answer);
    EXPECT_EQ(handle->read(report, 1000ms, length), HidStatus::Disconnected);
}

TEST(Unplug, WritesGoingOnWhileTheDeviceGoesEndDisconnectedNeverFailed) {
    PluggedController controller(kVendor, kProduct);
    ASSERT_FALSE(controller.Node().empty());
    platform::HidrawBackend backend;
    auto handle = backend.open(controller.Node(), HidAccess::Write);
    ASSERT_TRUE(handle);

    std::atomic<int> written{0};
    auto writer = std::async(std::launch::async, [&] {
        const Bytes frame = ReadParametersFrame();
        // Bounded so that a write that never fails cannot hold the run.
        for (int n = 0; n < 1000000; ++n) {
            const HidStatus status = handle->write(frame, 1000ms);
            if (status != HidStatus::Ok) return status;
            ++written;
        }
        return HidStatus::Ok;
    });
    // A writer that stops early is caught by its result below.
    while (controller.Device().OutputCount() < 3 && writer.wait_for(0ms) != std::future_status::ready)
        std::this_thread::yield();
    controller.Device().Unplug();

    // The writer must end with Disconnected, not with a generic failure.
    EXPECT_EQ(writer.get(), HidStatus::Disconnected);
    EXPECT_GE(written.load(), 3);
}

TEST(Unplug, ADeviceGoneBetweenAFrameAndItsReplyClosesTheLinkAndLeavesNothingToFind) {
    PluggedController controller(kVendor, kProduct);
    ASSERT_FALSE(controller.Node().empty());
    platform::HidrawBackend backend;
    HidLink link(backend, LinkFlavor::Utility);
    HidFinder finder(backend, link);
    ASSERT_EQ(finder.FindController(kVendor, kProduct), 1);

    utility::FramePort frames(link);
    utility::BuildAddressedFrame(frames.commandFrame, utility::kTouchAddress, utility::kReadParameters);
    // The server unplugs when the frame arrives, so the device goes between the frame and its
    // reply.
    controller.Device().UnplugOnNextOutput();
    // The frame reaches the device before the unplug, so the send itself succeeds.
    ASSERT_TRUE(frames.SendFrame());
    EXPECT_EQ(frames.ReadStatus(), utility::kNoReply);
    EXPECT_FALSE(link.IsConnected());
    // Exactly one output arrived, the frame itself.
    EXPECT_EQ(controller.Device().OutputCount(), 1);
    EXPECT_EQ(finder.FindController(kVendor, kProduct), 0);
}

TEST(NodeReuse, ANumberFreedByAnUnplugGoesToTheNextDeviceAndTheSearchesTakeIt) {
    platform::HidrawBackend backend;
    auto first = std::make_unique<PluggedController>(kVendor, kProduct);
    // Plugged while first is still there, so it holds a different number from first.
    PluggedController other(0x1234, 0x0001);  // no controller: the searches pass it by
    ASSERT_FALSE(first->Node().empty());
    ASSERT_FALSE(other.Node().empty());
    const std::string freed = first->Node();
    ASSERT_NE(freed, other.Node());
    // Destroying the controller unplugs its device and frees its node number.
    first.reset();  // unplugged

    PluggedController second(0x8765, 0x4321);
    EXPECT_EQ(second.Node(), freed);
    HidLink link(backend, LinkFlavor::Utility);
    HidFinder finder(backend, link);
    ASSERT_EQ(finder.FindController(0x8765, 0x4321), 1);
    utility::FramePort frames(link);
    utility::BuildAddressedFrame(frames.commandFrame, utility::kTouchAddress, utility::kReadParameters);
    ASSERT_TRUE(frames.SendFrame());
    EXPECT_EQ(frames.ReadStatus(), 1);
    // The new device on the reused node received exactly the one frame.
    EXPECT_EQ(second.Received(), std::vector<Bytes>{ReadParametersFrame()});
}

// The kernel frees a node's number only when its last open is closed: the link's
// handles on an unplugged device hold it until the link's first failed transfer.
TEST(NodeReuse, ANumberStaysTakenWhileTheLinkHoldsTheGoneNodeAndIsFreedByItsFailure) {
    platform::HidrawBackend backend;
    auto first = std::make_unique<PluggedController>(kVendor, kProduct);
    ASSERT_FALSE(first->Node().empty());
    const std::string held = first->Node();
    HidLink link(backend, LinkFlavor::Utility);
    HidFinder finder(backend, link);
    ASSERT_EQ(finder.FindController(kVendor, kProduct), 1);
    // The link still holds open handles on the gone node, so its number stays taken.
    first.reset();  // unplugged under the link

    auto second = std::make_unique<PluggedController>(0x8765, 0x4321);
    ASSERT_FALSE(second->Node().empty());
    // With the old number still held, the new device must get a different node.
    EXPECT_NE(second->Node(), held);
    utility::FramePort frames(link);
    utility::BuildAddressedFrame(frames.commandFrame, utility::kTouchAddress, utility::kReadParameters);
    // The link's first transfer on the gone node fails, and that failure is what drops its
    // handles.
    EXPECT_FALSE(frames.SendFrame());
    EXPECT_FALSE(link.IsConnected());
    // Guards against a stale handle having written into the device that took a node after it.
    EXPECT_EQ(second->Device().OutputCount(), 0) << "the gone device's handle reached another";
    second.reset();

    PluggedController third(0x8765, 0x4321);
    // After second is gone and the link has dropped its handles, the held number is free again.
    EXPECT_EQ(third.Node(), held);
}

}  // namespace
}  // namespace orv::kerneltest
