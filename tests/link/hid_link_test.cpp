// HidLink against the in-process bus: transfers, teardown on the first failure, and
// the two programs' report shapes.
#include <gtest/gtest.h>

#include "protocol/checksum8.h"
#include "link/hid_finder.h"
#include "link/hid_link.h"
#include "sim/inproc_platform.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// Builds a request frame whose last byte is the Checksum8 of bytes 0 to 62; every byte not set
// here stays zero from the value-initialised frame.
Frame ReadParametersFrame() {
    Frame frame{};
    frame[0] = 0x76;
    frame[1] = 0x51;
    frame[2] = 0x4C;
    frame[3] = 0x6C;
    frame[63] = Checksum8(std::span<const std::uint8_t>(frame.data(), 63));
    return frame;
}

// Each test gets a fresh in-process platform, declared first so it exists before the link and
// finder use platform.hid(). The finder is given the link, and after a search returning 1 the
// tests transfer through the link without any further step.
class HidLinkTest : public ::testing::Test {
protected:
    sim::InProcessPlatform platform;
    HidLink link{platform.hid(), LinkFlavor::Utility};
    HidFinder finder{platform.hid(), link};
};

// The write after the unplug fails and clears the connected flag. Replugging does not revive the
// link: later transfers leave the fake clock untouched and the trace empty, so they neither reach
// the bus nor wait out their time-outs.
TEST_F(HidLinkTest, UnplugBetweenTwoTransfersClosesTheLinkForGood) {
    const sim::DeviceId touch = platform.bus.plug(std::make_unique<sim::TouchController>());
    ASSERT_EQ(finder.FindController(0x2965, 0x5023), 1);
    Frame reply{};
    ASSERT_TRUE(link.WriteReport(200ms, ReadParametersFrame()));
    ASSERT_TRUE(link.ReadReport(1000ms, reply));

    platform.bus.unplug(touch);
    // Only traffic from here on is checked at the end, so the successful exchange above does not
    // count.
    platform.bus.clearTrace();
    EXPECT_FALSE(link.WriteReport(200ms, ReadParametersFrame()));
    EXPECT_EQ(link.IsConnected(), 0);

    // Further transfers fail at once, without reaching the device or spending time.
    platform.bus.replug(touch);
    // A transfer that waited for the device would move the fake clock forward from this value.
    const auto before = platform.fakeClock.now();
    EXPECT_FALSE(link.WriteReport(200ms, ReadParametersFrame()));
    EXPECT_FALSE(link.ReadReport(1000ms, reply));
    EXPECT_EQ(platform.fakeClock.now(), before);
    EXPECT_TRUE(platform.bus.trace().empty());
}

// A silent device makes the read wait its whole 1000 ms on the fake clock and fail. The caller's
// frame ends up holding the previous reply's bytes, not its own fill.
TEST_F(HidLinkTest, FailedReadLeavesThePreviousBytesAndTearsDown) {
    const sim::DeviceId touch = platform.bus.plug(std::make_unique<sim::TouchController>());
    ASSERT_EQ(finder.FindController(0x2965, 0x5023), 1);
    Frame first{};
    ASSERT_TRUE(link.WriteReport(200ms, ReadParametersFrame()));
    ASSERT_TRUE(link.ReadReport(1000ms, first));
    ASSERT_EQ(first[0], 0x76);

    platform.bus.setAnswerMode(touch, sim::AnswerMode::Silent);
    ASSERT_TRUE(link.WriteReport(200ms, ReadParametersFrame()));
    const auto before = platform.fakeClock.now();
    Frame second{};
    // The 0xEE fill makes a read that left the frame untouched fail the equality check below.
    second.fill(0xEE);
    EXPECT_FALSE(link.ReadReport(1000ms, second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(platform.fakeClock.now() - before, 1000ms);
    EXPECT_EQ(link.IsConnected(), 0);
}

// A reply 1500 ms late misses a 1000 ms read and counts as none; one 300 ms late falls inside the
// time-out and is read.
TEST_F(HidLinkTest, ReplyLaterThanTheTimeOutIsNoReply) {
    const sim::DeviceId touch = platform.bus.plug(std::make_unique<sim::TouchController>());
    ASSERT_EQ(finder.FindController(0x2965, 0x5023), 1);
    Frame reply{};
    platform.bus.setAnswerMode(touch, sim::AnswerMode::Late, 1500ms);
    ASSERT_TRUE(link.WriteReport(200ms, ReadParametersFrame()));
    EXPECT_FALSE(link.ReadReport(1000ms, reply));

    // The failed read tore the link down, so the device must be found again before the next
    // transfer.
    ASSERT_EQ(finder.FindController(0x2965, 0x5023), 1);
    platform.bus.setAnswerMode(touch, sim::AnswerMode::Late, 300ms);
    ASSERT_TRUE(link.WriteReport(200ms, ReadParametersFrame()));
    EXPECT_TRUE(link.ReadReport(1000ms, reply));
}

// A search that takes the device the link already holds keeps its handles, but a
// reply that came after its time-out is dropped, as fresh handles would not have it;
// a device replaced under the same path gets new handles.
TEST_F(HidLinkTest, TakingTheHeldDeviceAgainKeepsHandlesAndDropsStaleReplies) {
    const sim::DeviceId touch = platform.bus.plug(std::make_unique<sim::TouchController>());
    ASSERT_EQ(finder.FindController(0x2965, 0x5023), 1);
    platform.bus.setAnswerMode(touch, sim::AnswerMode::Late, 1500ms);
    Frame reply{};
    ASSERT_TRUE(link.WriteReport(200ms, ReadParametersFrame()));
    // 2000 ms is past the 1500 ms delay, so the reply now waits in the queue without having been
    // read.
    platform.fakeClock.advance(2000ms);  // the late reply is queued now, unread
    platform.bus.setAnswerMode(touch, sim::AnswerMode::Silent);

    // Searching again for the device the link already holds must open no new handles, so the count
    // is recorded first.
    const int opened = platform.bus.handleCount(touch).opened;
    ASSERT_EQ(finder.FindController(0x2965, 0x5023), 1);
    EXPECT_EQ(platform.bus.handleCount(touch).opened, opened);
    EXPECT_TRUE(link.WriteReport(200ms, ReadParametersFrame()));
    // The device is silent now, so the only thing this read could return is the queued stale
    // reply.
    EXPECT_FALSE(link.ReadReport(1000ms, reply)) << "the stale reply was read as the answer";

    platform.bus.setAnswerMode(touch, sim::AnswerMode::Normal);
    // Unplugging and replugging counts as a replaced device, so the next search must open fresh
    // handles.
    platform.bus.unplug(touch);
    platform.bus.replug(touch);
    ASSERT_EQ(finder.FindController(0x2965, 0x5023), 1);
    EXPECT_GT(platform.bus.handleCount(touch).opened, opened);
    ASSERT_TRUE(link.WriteReport(200ms, ReadParametersFrame()));
    EXPECT_TRUE(link.ReadReport(1000ms, reply));
}

// A second CloseAll does no harm. CloseAll leaves the connected flag set, and the first transfer
// on the empty slots both fails and clears it.
TEST_F(HidLinkTest, CloseAllTwiceIsHarmlessAndTransfersFailWithoutAFlag) {
    platform.bus.plug(std::make_unique<sim::TouchController>());
    ASSERT_EQ(finder.FindController(0x2965, 0x5023), 1);
    link.CloseAll();
    link.CloseAll();
    // The flag still says connected, but every slot is empty: the transfer fails and
    // tears the link down.
    EXPECT_EQ(link.IsConnected(), 1);
    EXPECT_FALSE(link.WriteReport(200ms, ReadParametersFrame()));
    EXPECT_EQ(link.IsConnected(), 0);
}

// With the Updater flavor, a device whose output reports are 32 bytes receives exactly 32 bytes,
// though the link is handed a whole Frame.
TEST(HidLinkUpdaterTest, ThirtyTwoByteReportsTravelAsThirtyTwoBytes) {
    sim::InProcessPlatform platform;
    HidLink link{platform.hid(), LinkFlavor::Updater};
    HidFinder finder{platform.hid(), link};
    platform.bus.plug(std::make_unique<sim::DownloadDevice>(0xDF51, 0xDF51, 32));
    ASSERT_EQ(finder.FindByVendor(0xDF51, 0xDF51), 1);
    EXPECT_EQ(link.Caps().outputReportByteLength, 32);

    Frame frame{};
    frame.fill(0x11);
    ASSERT_TRUE(link.WriteReport(800ms, frame));
    const auto trace = platform.bus.trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().bytes.size(), 32u);
}

}  // namespace
}  // namespace orv
