// The virtual bus keeps hidraw's semantics and injects the faults tests ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <thread>

#include "platform/linux/linux_platform.h"
#include "protocol/fallback_report.h"
#include "sim/inproc_platform.h"
#include "sim/models/command_controller.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"

namespace orv::sim {
namespace {

using platform::HidAccess;
using platform::HidStatus;
using platform::OpenFailure;
using std::chrono::milliseconds;

// The touch controller's current-block query (address 0x76, code 0x6C). Each write of it to device
// 0 makes the fixture's TouchController answer with the 64 bytes that expectedReply builds.
const Report kReadCurrent = MakeCommandFrame(0x76, 0x6C);

// Holds the status of one read, and the received bytes only when the status is Ok.
struct ReadResult {
    HidStatus status;
    Report bytes;
};

// Reads into a zeroed buffer of size bytes. The default 64 matches the models' report length; a
// smaller size shows how a short destination cuts a reply.
ReadResult Read(platform::HidHandle& handle, milliseconds timeout, std::size_t size = 64) {
    Report bytes(size, 0);
    std::size_t length = 0;
    const HidStatus status = handle.read(bytes, timeout, length);
    // The length out-value is used only on Ok, so a failed or timed-out read returns an empty
    // report rather than a buffer of zeros that could match by chance.
    bytes.resize(status == HidStatus::Ok ? length : 0);
    return {status, bytes};
}

// Each test gets a fresh platform holding one TouchController. As the first device on the bus it
// gets DeviceId 0, which is why open and the tests default to PathOf(0).
class DeviceBusTest : public ::testing::Test {
protected:
    std::unique_ptr<platform::HidHandle> open(HidAccess access, DeviceId id = 0) {
        return platform.hid().open(PathOf(id), access);
    }
    // A fresh touch controller's answer to kReadCurrent: its address, the two fixed frame bytes,
    // 0x01 at byte 3, its shipped block from byte 4, and zeros to the end.
    static Report expectedReply() {
        Report reply(64, 0);
        reply[0] = 0x76;
        reply[1] = 0x51;
        reply[2] = 0x4C;
        reply[3] = 0x01;
        std::copy(TouchController::kShippedBlock.begin(), TouchController::kShippedBlock.end(), reply.begin() + 4);
        return reply;
    }

    InProcessPlatform platform;
    // Initialised after platform because members initialise in declaration order, so the bus
    // exists when add runs; the reference lets tests look at what the model received.
    TouchController& touch = platform.bus.add<TouchController>();
};

// Each read handle that is open when a reply is produced gets its own copy; a handle opened
// afterwards sees nothing.
TEST_F(DeviceBusTest, EveryReadHandleGetsEveryReplyAfterItOpened) {
    auto writer = open(HidAccess::Write);
    auto first = open(HidAccess::Read);
    auto second = open(HidAccess::ReadWrite);
    ASSERT_EQ(writer->write(kReadCurrent, milliseconds(200)), HidStatus::Ok);
    auto late = open(HidAccess::Read);

    // Both replies are already queued, so these reads return at once without moving the fake
    // clock.
    for (auto* handle : {first.get(), second.get()}) {
        const ReadResult result = Read(*handle, milliseconds(1000));
        EXPECT_EQ(result.status, HidStatus::Ok);
        EXPECT_EQ(result.bytes, expectedReply());
    }
    // With nothing queued for it, this read waits out its whole timeout, which the fake clock
    // covers by advancing 1000 ms rather than by recording a sleep.
    EXPECT_EQ(Read(*late, milliseconds(1000)).status, HidStatus::Timeout);
    EXPECT_EQ(platform.fakeClock.now(), milliseconds(1000));  // only the timed-out read took time
    EXPECT_TRUE(platform.fakeClock.sleeps().empty());
}

// A handle nobody reads keeps the first 64 reports and drops the rest, as the kernel's
// per-open queue does.
TEST_F(DeviceBusTest, UnreadHandleKeepsSixtyFourReports) {
    auto writer = open(HidAccess::Write);
    auto reader = open(HidAccess::Read);
    // Seventy queries make seventy replies; the reader's queue keeps the first 64 and the last six
    // are dropped.
    for (int i = 0; i < 70; ++i) ASSERT_EQ(writer->write(kReadCurrent, milliseconds(200)), HidStatus::Ok);
    // A zero-timeout read returns Timeout as soon as the queue is empty, which ends the count
    // below.
    int queued = 0;
    while (Read(*reader, milliseconds(0)).status == HidStatus::Ok) ++queued;
    EXPECT_EQ(queued, 64);
}

TEST_F(DeviceBusTest, UnplugBetweenTransfersEndsOpenHandlesUntilReplug) {
    auto writer = open(HidAccess::Write);
    auto reader = open(HidAccess::Read);
    ASSERT_EQ(writer->write(kReadCurrent, milliseconds(200)), HidStatus::Ok);
    // Unplugged while the reply to the first write is still queued on the reader.
    platform.bus.unplug(0);

    EXPECT_EQ(writer->write(kReadCurrent, milliseconds(200)), HidStatus::Disconnected);
    EXPECT_EQ(Read(*reader, milliseconds(1000)).status, HidStatus::Disconnected);  // queued reply dropped
    EXPECT_EQ(reader->attributes(), std::nullopt);
    // An unplugged device disappears from enumeration and cannot be opened, unlike a refused one,
    // which stays listed.
    EXPECT_EQ(platform.hid().listInterfaces(), std::vector<std::string>{});
    OpenFailure why = OpenFailure::None;
    EXPECT_EQ(platform.hid().open(PathOf(0), HidAccess::Query, &why), nullptr);
    EXPECT_EQ(why, OpenFailure::NotFound);

    // Replug restores the listing, but handles from before the unplug stay Disconnected; only a
    // handle opened afterwards reaches the device again.
    platform.bus.replug(0);
    EXPECT_EQ(platform.hid().listInterfaces(), std::vector<std::string>{PathOf(0)});
    EXPECT_EQ(writer->write(kReadCurrent, milliseconds(200)), HidStatus::Disconnected);
    auto fresh = open(HidAccess::ReadWrite);
    ASSERT_EQ(fresh->write(kReadCurrent, milliseconds(200)), HidStatus::Ok);
    EXPECT_EQ(Read(*fresh, milliseconds(1000)).status, HidStatus::Ok);
}

// Late holds the reply for lateDelay after the write. A read that reaches that point within its
// timeout succeeds: 300 within 1000 ends with the clock at 300, and 1000 within 1000 still counts.
// A delay of 1500 gives Timeout with the clock stopped at 1000.
TEST_F(DeviceBusTest, AnswerModesOnTheFakeClock) {
    struct Case {
        const char* name;
        AnswerMode mode;
        milliseconds lateDelay;
        milliseconds timeout;
        HidStatus status;
        milliseconds clockAfter;
    };
    const Case cases[] = {
        {"normal", AnswerMode::Normal, milliseconds(0), milliseconds(1000), HidStatus::Ok, milliseconds(0)},
        {"late within", AnswerMode::Late, milliseconds(300), milliseconds(1000), HidStatus::Ok,
         milliseconds(300)},
        {"late at the limit", AnswerMode::Late, milliseconds(1000), milliseconds(1000), HidStatus::Ok,
         milliseconds(1000)},
        {"late beyond", AnswerMode::Late, milliseconds(1500), milliseconds(1000), HidStatus::Timeout,
         milliseconds(1000)},
        {"silent", AnswerMode::Silent, milliseconds(0), milliseconds(1000), HidStatus::Timeout,
         milliseconds(1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform per case, so the fake clock starts at zero and no answer mode carries
        // over into the next case.
        InProcessPlatform fresh;
        auto& model = fresh.bus.add<TouchController>();
        fresh.bus.setAnswerMode(0, c.mode, c.lateDelay);
        auto handle = fresh.hid().open(PathOf(0), HidAccess::ReadWrite);
        ASSERT_EQ(handle->write(kReadCurrent, milliseconds(200)), HidStatus::Ok);
        EXPECT_EQ(Read(*handle, c.timeout).status, c.status);
        EXPECT_EQ(fresh.fakeClock.now(), c.clockAfter);
        EXPECT_EQ(model.received().size(), 1u);  // the device took the frame in every mode
        EXPECT_TRUE(fresh.fakeClock.sleeps().empty());
    }
}

// A timeout does not discard a late reply: the first read gives up at 1000 ms, and the second
// waits the remaining 500 ms and gets it at 1500.
TEST_F(DeviceBusTest, LateReplyMissedByOneReadArrivesForTheNext) {
    platform.bus.setAnswerMode(0, AnswerMode::Late, milliseconds(1500));
    auto handle = open(HidAccess::ReadWrite);
    ASSERT_EQ(handle->write(kReadCurrent, milliseconds(200)), HidStatus::Ok);
    EXPECT_EQ(Read(*handle, milliseconds(1000)).status, HidStatus::Timeout);
    EXPECT_EQ(Read(*handle, milliseconds(1000)).status, HidStatus::Ok);
    EXPECT_EQ(platform.fakeClock.now(), milliseconds(1500));

    // Called without a delay to go back to immediate replies, which a zero-timeout read can then
    // collect.
    platform.bus.setAnswerMode(0, AnswerMode::Normal);
    ASSERT_EQ(handle->write(kReadCurrent, milliseconds(200)), HidStatus::Ok);
    EXPECT_EQ(Read(*handle, milliseconds(0)).status, HidStatus::Ok);
}

// Refusal affects only opening: every access mode fails with the set reason while the device stays
// listed.
TEST_F(DeviceBusTest, RefusedOpenFailsForEveryAccessWithItsReason) {
    for (OpenFailure reason : {OpenFailure::PermissionDenied, OpenFailure::NotFound, OpenFailure::Other}) {
        platform.bus.setOpenRefused(0, reason);
        for (HidAccess access : {HidAccess::Query, HidAccess::Read, HidAccess::Write, HidAccess::ReadWrite}) {
            OpenFailure why = OpenFailure::None;
            EXPECT_EQ(platform.hid().open(PathOf(0), access, &why), nullptr);
            EXPECT_EQ(why, reason);
        }
        EXPECT_EQ(platform.hid().listInterfaces(), std::vector<std::string>{PathOf(0)});  // still listed
    }
    platform.bus.setOpenRefused(0, OpenFailure::None);
    // Starts as Other, to show that a successful open writes None back.
    OpenFailure why = OpenFailure::Other;
    EXPECT_NE(platform.hid().open(PathOf(0), HidAccess::Read, &why), nullptr);
    EXPECT_EQ(why, OpenFailure::None);
    // A path that names no device is refused as NotFound.
    EXPECT_EQ(platform.hid().open("sim:7", HidAccess::Read, &why), nullptr);
    EXPECT_EQ(why, OpenFailure::NotFound);
}

TEST_F(DeviceBusTest, AccessAndReportLengthRules) {
    // A Query handle gives identity and report shape but can neither write nor read.
    auto query = open(HidAccess::Query);
    EXPECT_EQ(query->attributes()->vendorId, 0x2965);
    EXPECT_EQ(query->attributes()->productId, 0x5023);
    const auto caps = query->capabilities();
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->inputReportByteLength, 64);
    EXPECT_EQ(caps->outputReportByteLength, 64);
    EXPECT_EQ(caps->usagePage, 0xFF00);
    EXPECT_EQ(caps->usage, 1);
    EXPECT_EQ(query->write(kReadCurrent, milliseconds(200)), HidStatus::Failed);
    EXPECT_EQ(Read(*query, milliseconds(10)).status, HidStatus::Failed);

    auto writer = open(HidAccess::Write);
    auto reader = open(HidAccess::Read);
    EXPECT_EQ(Read(*writer, milliseconds(10)).status, HidStatus::Failed);
    EXPECT_EQ(reader->write(kReadCurrent, milliseconds(200)), HidStatus::Failed);
    // One byte longer than the 64-byte output report, so it is refused; the check below shows that
    // none of the three refused writes reached the device.
    EXPECT_EQ(writer->write(Report(65, 0), milliseconds(200)), HidStatus::Failed);
    EXPECT_EQ(touch.received().size(), 0u);

    // A short destination gets the start of the report.
    ASSERT_EQ(writer->sendOutputReport(kReadCurrent), HidStatus::Ok);
    // A 32-byte buffer receives the first 32 bytes of the 64-byte reply.
    const ReadResult cut = Read(*reader, milliseconds(1000), 32);
    EXPECT_EQ(cut.status, HidStatus::Ok);
    const Report whole = expectedReply();
    EXPECT_EQ(cut.bytes, Report(whole.begin(), whole.begin() + 32));
}

// The bus holds the touch controller (0), the LED controller (1) and a download device (2); the
// unplugged LED is left out of both lists.
TEST_F(DeviceBusTest, InstanceListFollowsPresentDevicesAndExtraEntries) {
    platform.bus.add<LedController>(0x1234, 0x5678);
    platform.bus.add<DownloadDevice>(0xDF53);
    platform.bus.unplug(1);
    // Extra entries follow the present devices in the order added; the second one has no readable
    // id.
    platform.bus.addInstance({true, "PCI\\VEN_8086&DEV_1234\\3&11583659&0&10", {}});
    platform.bus.addInstance({false, "", {}});

    const auto list = platform.instances().list();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    // A bus device's id is built from its vendor and product ids plus a serial one above its
    // DeviceId, so DeviceId 2 shows as SIM0003.
    EXPECT_EQ((*list)[0].id, "USB\\VID_2965&PID_5023\\SIM0001");
    // A DownloadDevice given one number uses it as both the vendor and the product id.
    EXPECT_EQ((*list)[1].id, "USB\\VID_DF53&PID_DF53\\SIM0003");
    EXPECT_EQ((*list)[2].id, "PCI\\VEN_8086&DEV_1234\\3&11583659&0&10");
    EXPECT_FALSE((*list)[3].readable);
    EXPECT_EQ(platform.hid().listInterfaces(), (std::vector<std::string>{PathOf(0), PathOf(2)}));

    // A refused listing comes back as no list at all, which is distinct from an empty one.
    platform.bus.setInstanceListRefused(true);
    EXPECT_EQ(platform.instances().list(), std::nullopt);
}

// The fixture's touch controller sits in its own socket, sim-0.
TEST_F(DeviceBusTest, AUnitReplugsIntoTheSameOrAnotherSocket) {
    platform::HidBackend& hid = platform.hid();
    // plug puts the unit into the named socket and returns its DeviceId; plugging into a socket
    // that is already held throws invalid_argument.
    const DeviceId led = platform.bus.plug(std::make_unique<LedController>(), "1-2.3");
    EXPECT_EQ(hid.portPath(PathOf(0)), "sim-0");
    EXPECT_EQ(hid.portPath(PathOf(led)), "1-2.3");
    EXPECT_THROW(platform.bus.plug(std::make_unique<LedController>(), "1-2.3"), std::invalid_argument);

    platform.bus.unplug(led);
    EXPECT_EQ(hid.portPath(PathOf(led)), "");  // gone: no socket known
    // The bus remembers the socket of an unplugged unit, and a plain replug puts it back there.
    EXPECT_EQ(platform.bus.portPath(led), "1-2.3");
    platform.bus.replug(led);
    EXPECT_EQ(hid.portPath(PathOf(led)), "1-2.3");

    EXPECT_THROW(platform.bus.replug(led, "1-2.4"), std::invalid_argument);  // still in 1-2.3
    platform.bus.unplug(led);
    // Only an unplugged unit may move to another socket.
    platform.bus.replug(led, "1-2.4");
    EXPECT_EQ(hid.portPath(PathOf(led)), "1-2.4");
    // The socket it left is free again; the one a present unit holds is not.
    const DeviceId other = platform.bus.plug(std::make_unique<TouchController>(), "1-2.3");
    EXPECT_EQ(hid.portPath(PathOf(other)), "1-2.3");
    platform.bus.unplug(led);
    // sim-0 is held by the present touch controller. The refused replug leaves the unit unplugged,
    // with its old socket still recorded.
    EXPECT_THROW(platform.bus.replug(led, "sim-0"), std::invalid_argument);
    EXPECT_FALSE(platform.bus.present(led));
    EXPECT_EQ(platform.bus.portPath(led), "1-2.4");
    // A path that names no device, or is not in the simulator's form, has no socket.
    EXPECT_EQ(hid.portPath("sim:99"), "");
    EXPECT_EQ(hid.portPath("/dev/hidraw0"), "");
}

TEST_F(DeviceBusTest, ARestartIntoDownloadModeComesBackInTheSameSocket) {
    const DeviceId device = platform.bus.plug(std::make_unique<NormalDevice>(), "1-2.3");
    auto writer = open(HidAccess::Write, device);
    // kFallbackReport, padded with zeros to the 64-byte output report; writing it makes the
    // NormalDevice restart.
    Report boot(kFallbackReport.begin(), kFallbackReport.end());
    boot.resize(64, 0);
    ASSERT_EQ(writer->write(boot, milliseconds(200)), HidStatus::Ok);

    // The restart is driven by the fake clock: once kRestartLeaves has passed, the unit is gone
    // from enumeration.
    platform.fakeClock.advance(kRestartLeaves);
    EXPECT_EQ(platform.hid().portPath(PathOf(device)), "");
    // While it is away, its socket is still taken.
    EXPECT_THROW(platform.bus.plug(std::make_unique<LedController>(), "1-2.3"), std::invalid_argument);

    // After a further advance by kRestartReturns, the unit is back with the download identity.
    platform.fakeClock.advance(kRestartReturns);
    EXPECT_EQ(platform.bus.identity(device).vendorId, 0xDF50);  // other USB ids now
    EXPECT_EQ(platform.hid().portPath(PathOf(device)), "1-2.3");
}

TEST_F(DeviceBusTest, TraceHoldsBothDirectionsOnTheBusClock) {
    // The reply becomes readable 250 ms after the write, which is made at 100 ms.
    platform.bus.setAnswerMode(0, AnswerMode::Late, milliseconds(250));
    platform.fakeClock.advance(milliseconds(100));
    auto handle = open(HidAccess::ReadWrite);
    ASSERT_EQ(handle->write(kReadCurrent, milliseconds(200)), HidStatus::Ok);

    // Both entries exist right after the write. The reply is logged at once and stamped with its
    // future time, even though the clock still reads 100 ms and nothing has been read.
    const auto trace = platform.bus.trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].time, milliseconds(100));
    EXPECT_TRUE(trace[0].toDevice);
    EXPECT_EQ(trace[0].bytes, kReadCurrent);
    EXPECT_EQ(trace[1].time, milliseconds(350));  // when the late reply becomes readable
    EXPECT_FALSE(trace[1].toDevice);
    EXPECT_EQ(trace[1].bytes, expectedReply());
    platform.bus.clearTrace();
    EXPECT_TRUE(platform.bus.trace().empty());
}

// With a real clock a read blocks, and an unplug or a late reply ends the wait.
TEST(DeviceBusRealClockTest, BlockedReadWakesOnUnplugAndOnLateReply) {
    // A SystemClock makes reads block in real time; here the bus is built directly rather than
    // through InProcessPlatform.
    platform::SystemClock clock;
    DeviceBus bus(clock);
    bus.add<TouchController>();
    bus.setAnswerMode(0, AnswerMode::Late, milliseconds(20));
    auto handle = bus.hidBackend().open(PathOf(0), HidAccess::ReadWrite);
    ASSERT_EQ(handle->write(kReadCurrent, milliseconds(200)), HidStatus::Ok);
    // The reply is still 20 ms away, so a zero-timeout read misses it.
    EXPECT_EQ(Read(*handle, milliseconds(0)).status, HidStatus::Timeout);
    // Returns as soon as the late reply arrives, long before 5000 ms.
    EXPECT_EQ(Read(*handle, milliseconds(5000)).status, HidStatus::Ok);

    // Unplugs 20 ms into the next read, while the main thread is blocked waiting for a reply that
    // will not come.
    std::thread unplugger([&bus] {
        std::this_thread::sleep_for(milliseconds(20));
        bus.unplug(0);
    });
    EXPECT_EQ(Read(*handle, milliseconds(5000)).status, HidStatus::Disconnected);
    // Joined only after the read has returned, so the thread has finished before bus goes out of
    // scope.
    unplugger.join();
}

TEST(DeviceBusLifetimeTest, HandleOutlivingItsBusIsDisconnected) {
    InProcessPlatform platform;
    platform.bus.add<LedController>();
    // Assigning over handle below destroys this first handle while its own bus is still alive.
    auto handle = platform.hid().open(PathOf(0), HidAccess::ReadWrite);
    {
        // clock is declared before other, so other is destroyed first and never outlives its
        // clock.
        FakeClock clock;
        DeviceBus other(clock);
        other.add<LedController>();
        handle = other.hidBackend().open(PathOf(0), HidAccess::ReadWrite);
    }
    // The handle's bus has been destroyed, so the write reports Disconnected instead of reaching a
    // device.
    EXPECT_EQ(handle->write(MakeCommandFrame(0x62, 0x6C), milliseconds(200)), HidStatus::Disconnected);
}

}  // namespace
}  // namespace orv::sim
