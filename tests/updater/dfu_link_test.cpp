// SendCommand, SendDataPackage and ReadReply over USB against the in-process
// download device, and the cases where no link applies.
#include <gtest/gtest.h>

#include "link/hid_finder.h"
#include "platform/linux/termios_port.h"
#include "sim/inproc_platform.h"
#include "sim/models/updater_devices.h"
#include "tests/updater/dfu_test_support.h"
#include "link/download_link.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// Fixture that wires a whole DownloadLink to the in-process platform. Members are built in
// declaration order, so hid must come before finder, and every collaborator must come before link,
// which takes them all in its initializer.
class UsbLinkTest : public testing::Test {
protected:
    // Passes the same id as both arguments of FindByVendor and requires exactly one match. An
    // ASSERT inside a void helper ends only the helper, so the calling test goes on even if it
    // fails.
    void Take(std::uint16_t vendorId) { ASSERT_EQ(finder.FindByVendor(vendorId, vendorId), 1); }

    sim::InProcessPlatform platform;
    HidLink hid{platform.hid(), LinkFlavor::Updater};
    HidFinder finder{platform.hid(), hid};
    platform::TermiosPorts ports;
    test::MessageLog messages;
    SerialLink serial{ports, messages};
    ConditionReplyWaiter waiter;
    // Each test sets the count that matches the device it plugged in; the link uses these counts
    // to pick the device kind.
    DeviceCensus census;
    RomImage rom;
    DownloadLink link{hid, serial, census, rom, messages, waiter};
};

TEST_F(UsbLinkTest, WholeTransferLandsInTheDeviceFlash) {
    sim::DownloadOptions options;
    // A page length of 1100 with 5000 file bytes gives five pages (5 × 1100 = 5500), and the file
    // fills only part of the last one.
    options.pageLength = 1100;
    options.appStart = 0x08004000;
    options.appLength = 0x10000;
    auto& device = platform.bus.add<sim::DownloadDevice>(options);
    Take(0xDF50);
    // Marks a download-mode device as present, so frames go over USB.
    census.downloadCount = 1;
    rom.dataLength = 5000;
    // The byte pattern (i × 31 + 7, truncated) makes a shifted, doubled or skipped package show up
    // in the flash compare.
    for (std::size_t i = 0; i < rom.dataLength; ++i) rom.image[i] = static_cast<std::uint8_t>(i * 31 + 7);

    ASSERT_TRUE(link.SendCommand(dfu::kEnterDownload));
    ASSERT_EQ(link.ReadReply(), 0x90);
    ASSERT_TRUE(link.SendCommand(dfu::kReady));
    // The READY reply leaves the version, page length, application start and application length in
    // replyBuffer, and the next lines read them from there.
    ASSERT_EQ(link.ReadReply(), 0x80);
    EXPECT_EQ(GetLe16(link.replyBuffer, dfu::kVersionAt), 0x0288);
    // PlanPages returns nullopt on success and fills the plan's pageCount and packagesPerPage,
    // which bound the loops below.
    ASSERT_EQ(PlanPages(link.plan, rom.dataLength, GetLe32(link.replyBuffer, dfu::kPageLengthAt)), std::nullopt);
    link.plan.startAddress = GetLe32(link.replyBuffer, dfu::kAppStartAt);
    // The end address is start plus length, here 0x08004000 + 0x10000 = 0x08014000.
    link.plan.endAddress = link.plan.startAddress + GetLe32(link.replyBuffer, dfu::kAppLengthAt);
    ASSERT_TRUE(link.SendCommand(dfu::kStart));
    ASSERT_EQ(link.ReadReply(), 0x81);
    // The START reply must leave a nonzero scramble byte in the plan.
    EXPECT_NE(link.plan.scrambleByte, 0);
    for (std::uint16_t page = 0; page < link.plan.pageCount; ++page) {
        for (std::uint16_t package = 0; package < link.plan.packagesPerPage; ++package) {
            ASSERT_TRUE(link.SendDataPackage(page, package));
            // Every package of every page must be acknowledged with 0x82; the streamed
            // page/package pair names the one that failed.
            ASSERT_EQ(link.ReadReply(), 0x82) << page << "/" << package;
        }
    }
    ASSERT_TRUE(link.SendCommand(dfu::kStop));
    ASSERT_EQ(link.ReadReply(), 0x83);

    EXPECT_TRUE(device.Stopped());
    // Five pages of 1,100 bytes: the file, then the erased rest of the last page.
    const auto& flash = device.Flash();
    // Compares all 5500 bytes of the five pages. The byte just past them, flash[5500], must still
    // hold the erased value 0xFF.
    EXPECT_TRUE(std::equal(rom.image.begin(), rom.image.begin() + 5500, flash.begin()));
    EXPECT_EQ(flash[5500], 0xFF);
    // A clean transfer raises no message box.
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(UsbLinkTest, RestoreDefaultsWritesTheFactoryBlockBack) {
    auto& device = platform.bus.add<sim::DownloadDevice>();
    Take(0xDF50);
    census.downloadCount = 1;
    // The device must start with settings that differ from the factory block, or the final
    // equality would prove nothing.
    ASSERT_NE(device.currentSettings, device.factorySettings);
    ASSERT_TRUE(link.SendCommand(dfu::kLoadDefaults));
    ASSERT_EQ(link.ReadReply(), 0xEE);
    // LOAD DEFAULTS alone is not enough; the current settings match the factory block only after
    // WRITE SETTINGS.
    ASSERT_TRUE(link.SendCommand(dfu::kWriteSettings));
    ASSERT_EQ(link.ReadReply(), 0xEB);
    EXPECT_EQ(device.currentSettings, device.factorySettings);
}

TEST_F(UsbLinkTest, NormalDeviceAnswersEnterDownloadAndSettings) {
    auto& device = platform.bus.add<sim::NormalDevice>();
    Take(0x1AAD);
    census.deviceCount = 1;
    ASSERT_TRUE(link.SendCommand(dfu::kReadSettings));
    ASSERT_EQ(link.ReadReply(), 0xEC);
    // Edits reply bytes 30 and 31 in place, and WRITE SETTINGS sends the buffer back. The device
    // shows the values at settings offsets 26 and 27, four bytes lower.
    link.replyBuffer[30] = 0;
    link.replyBuffer[31] = 3;
    ASSERT_TRUE(link.SendCommand(dfu::kWriteSettings));
    EXPECT_EQ(link.ReadReply(), 0xEB);
    EXPECT_EQ(device.currentSettings[26], 0);
    EXPECT_EQ(device.currentSettings[27], 3);
    ASSERT_TRUE(link.SendCommand(dfu::kEnterDownload));
    EXPECT_EQ(link.ReadReply(), 0x90);
}

// A device whose READY reply lacks the text: over USB only start, magic and checksum count.
class PlainReady : public sim::QuietDevice {
public:
    // Uses 0xDF52 as both vendor and product, which Take's double argument needs.
    PlainReady() : QuietDevice({0xDF52, 0xDF52, 64, 64, 0xFF00, 1, "", "plain"}) {}
    std::vector<sim::Report> onOutputReport(std::span<const std::uint8_t> report) override {
        QuietDevice::onOutputReport(report);
        // Answers every output report with the READY code but with five text bytes that differ
        // from the expected text.
        const DfuFrame reply = test::ReplyFrame(0x80, {'N', 'O', 'P', 'E', '!'});
        return {sim::Report(reply.begin(), reply.end())};
    }
};

TEST_F(UsbLinkTest, ReadyWithoutItsTextIsAcceptedOverUsb) {
    platform.bus.add<PlainReady>();
    Take(0xDF52);
    census.downloadCount = 1;
    ASSERT_TRUE(link.SendCommand(dfu::kReady));
    // Over USB the text is not checked, so the code comes back as 0x80 and no message is raised.
    EXPECT_EQ(link.ReadReply(), 0x80);
}

TEST_F(UsbLinkTest, SilentDeviceTimesOutAndLeavesZeros) {
    // plug returns an id so the test can switch this device's answer mode later.
    const auto id = platform.bus.plug(std::make_unique<sim::DownloadDevice>());
    Take(0xDF50);
    census.downloadCount = 1;
    ASSERT_TRUE(link.SendCommand(dfu::kReady));
    // One good exchange first shows the link works before the device goes silent.
    ASSERT_EQ(link.ReadReply(), 0x80);
    platform.bus.setAnswerMode(id, sim::AnswerMode::Silent);
    ASSERT_TRUE(link.SendCommand(dfu::kReady));
    // After the time-out the code is 0xFF, replyBuffer is all zeros, exactly one time-out message
    // is shown and the HID link counts as disconnected.
    EXPECT_EQ(link.ReadReply(), 0xFF);
    EXPECT_EQ(link.replyBuffer, DfuFrame{});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Receive USB data timeout!!!"});
    EXPECT_EQ(hid.IsConnected(), 0);
}

TEST_F(UsbLinkTest, NoDeviceAndNoSerialLink) {
    // With no device and no open serial port, SendCommand still returns true. The reply is 0xFF
    // with no message, and nothing touches the bus.
    ASSERT_TRUE(link.SendCommand(dfu::kReady));
    EXPECT_EQ(link.ReadReply(), 0xFF);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(platform.bus.trace().empty());
}

TEST_F(UsbLinkTest, LoneCapTouchGetsItsStartByteAndNoReplyIsRead) {
    // A cap-touch identity whose product differs from its vendor id; a QuietDevice never answers.
    platform.bus.add<sim::QuietDevice>(sim::DeviceIdentity{0x2965, 0x5023, 64, 64, 0xFF00, 1, "", "touch"});
    Take(0x2965);
    census.capTouchCount = 1;
    ASSERT_TRUE(link.SendCommand(dfu::kEnterDownload));
    const auto trace = platform.bus.trace();
    ASSERT_EQ(trace.size(), 1u);
    // Exactly one report goes out, and its first byte is 0x76.
    EXPECT_EQ(trace[0].bytes[0], 0x76);
    // No reply is read from a lone cap-touch device, so 0xFF comes back without a time-out
    // message.
    EXPECT_EQ(link.ReadReply(), 0xFF);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(UsbLinkTest, PackageOutsideThePlanWritesNothing) {
    platform.bus.add<sim::DownloadDevice>();
    Take(0xDF50);
    census.downloadCount = 1;
    // 5000 bytes in 1024-byte pages gives five pages (5 × 1024 = 5120), so page 5 is one past the
    // last page.
    ASSERT_EQ(PlanPages(link.plan, 5000, 1024), std::nullopt);
    EXPECT_FALSE(link.SendDataPackage(5, 0));
    EXPECT_FALSE(link.SendDataPackage(0, 19));
    // The page check reports "error 2" and the package check "error 1", in the order of the two
    // calls above.
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Data overflow error 2!!!", "Data overflow error 1!!!"}));
    // A plan whose last package would carry more than 55 bytes is refused the same way.
    link.plan.pageLength = 102400;
    link.plan.pageCount = 2;
    EXPECT_FALSE(link.SendDataPackage(1, 18));
    // None of the three refused packages reached the bus.
    EXPECT_TRUE(platform.bus.trace().empty());
}

}  // namespace
}  // namespace orv
