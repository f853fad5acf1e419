// A composite controller under the kernel's hidraw driver: one node carries a touch
// digitizer collection that streams and the vendor collection that answers frames.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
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

constexpr std::uint16_t kVendor = 0x2965;
constexpr std::uint16_t kProduct = 0x5023;

// The controller with its digitizer sending a touch report every 8 ms, as a finger on
// the screen makes it do.
class CompositeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(controller.Node().empty()) << "the kernel made no hidraw node";
        streamer = std::thread([this] {
            for (std::uint8_t n = 0; !stop; ++n) {
                const Bytes touch{kTouchReportId, 0x01, 0x00, n, 0x02, 0x00, 0x03, 0x01};
                controller.Device().Send(touch);
                std::this_thread::sleep_for(8ms);
            }
        });
    }
    void TearDown() override {
        stop = true;
        if (streamer.joinable()) streamer.join();
    }

    // Reads until a report of the wanted id; the others read meanwhile are counted by id.
    Bytes ReadUntil(platform::HidHandle& handle, std::uint8_t id, std::map<std::uint8_t, int>& others) {
        for (int left = 1000; left > 0; --left) {
            Bytes report(kFrameLength + 8);
            std::size_t length = 0;
            if (handle.read(report, 2000ms, length) != HidStatus::Ok) return {};
            report.resize(length);
            if (report.at(0) == id) return report;
            ++others[report[0]];
        }
        return {};
    }

    PluggedController controller{kVendor, kProduct, CompositeDescriptor()};
    std::atomic<bool> stop{false};
    std::thread streamer;
};

TEST_F(CompositeTest, TheNodeHandsOverTheWholeDescriptor) {
    const int fd = ::open(controller.Node().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    hidraw_report_descriptor descriptor{};
    int size = 0;
    ASSERT_EQ(::ioctl(fd, HIDIOCGRDESCSIZE, &size), 0);
    descriptor.size = static_cast<__u32>(size);
    ASSERT_EQ(::ioctl(fd, HIDIOCGRDESC, &descriptor), 0);
    ::close(fd);
    EXPECT_EQ(Bytes(descriptor.value, descriptor.value + descriptor.size), CompositeDescriptor());

}

// The backend lists each top-level collection of the node as a candidate of its own.
TEST_F(CompositeTest, EachCollectionIsACandidateWithItsOwnCapabilities) {
    platform::HidrawBackend backend;
    const auto listed = backend.listInterfaces();
    ASSERT_TRUE(listed);
    const std::string touchPath = controller.Node() + "#1";
    const std::string vendorPath = controller.Node() + "#2";
    const auto mine = [&](const std::string& path) { return path.rfind(controller.Node(), 0) == 0; };
    std::vector<std::string> candidates;
    std::copy_if(listed->begin(), listed->end(), std::back_inserter(candidates), mine);
    EXPECT_EQ(candidates, (std::vector<std::string>{touchPath, vendorPath}));

    auto touch = backend.open(touchPath, HidAccess::Query);
    auto vendor = backend.open(vendorPath, HidAccess::Query);
    ASSERT_TRUE(touch && vendor);
    const auto touchCaps = touch->capabilities();
    const auto vendorCaps = vendor->capabilities();
    ASSERT_TRUE(touchCaps && vendorCaps);
    EXPECT_EQ(touchCaps->usagePage, 0x0D);
    EXPECT_EQ(touchCaps->usage, 0x04);
    EXPECT_EQ(touchCaps->inputReportByteLength, kTouchReportLength);
    EXPECT_EQ(vendorCaps->usagePage, 0xFF00);
    EXPECT_EQ(vendorCaps->usage, 1);
    EXPECT_EQ(vendorCaps->inputReportByteLength, 64);
    EXPECT_EQ(vendorCaps->outputReportByteLength, 64);
    EXPECT_EQ(backend.open(controller.Node() + "#3", HidAccess::Query), nullptr);
}

TEST_F(CompositeTest, AReaderOfTheNodeFindsTheVendorReplyAmongTheTouchReports) {
    platform::HidrawBackend backend;
    auto reader = backend.open(controller.Node(), HidAccess::Read);
    auto writer = backend.open(controller.Node(), HidAccess::Write);
    ASSERT_TRUE(reader && writer);

    // The stream runs before the frame, around its reply and after it.
    std::map<std::uint8_t, int> before;
    for (int n = 0; n < 3; ++n) ASSERT_EQ(ReadUntil(*reader, kTouchReportId, before).size(), kTouchReportLength);
    EXPECT_TRUE(before.empty());

    Frame frame{};
    utility::BuildAddressedFrame(frame, utility::kTouchAddress, utility::kReadParameters);
    ASSERT_EQ(writer->write(frame, 1000ms), HidStatus::Ok);
    std::map<std::uint8_t, int> around;
    const Bytes reply = ReadUntil(*reader, kVendorReportId, around);
    EXPECT_EQ(reply, FreshReplies(kVendor, kProduct, frame).front());
    // Only touch reports may come between; none of another shape.
    around.erase(kTouchReportId);
    EXPECT_TRUE(around.empty());

    std::map<std::uint8_t, int> after;
    for (int n = 0; n < 3; ++n) ASSERT_EQ(ReadUntil(*reader, kTouchReportId, after).size(), kTouchReportLength);
    EXPECT_TRUE(after.empty()) << "a second vendor reply came";
    EXPECT_EQ(controller.Received(), std::vector<Bytes>{Bytes(frame.begin(), frame.end())});
}

// Connect on the composite controller: the search takes the vendor collection and
// both exchanges get the model's replies while the digitizer streams.
TEST_F(CompositeTest, ConnectTakesTheVendorCollectionAndItsExchangesSeeNoTouchReport) {
    platform::HidrawBackend backend;
    // Sees what the node carried meanwhile: the proof that touch reports were there.
    auto wholeNode = backend.open(controller.Node(), HidAccess::Read);
    ASSERT_TRUE(wholeNode);
    HidLink link(backend, LinkFlavor::Utility);
    HidFinder finder(backend, link);
    ASSERT_EQ(finder.FindController(kVendor, kProduct), 1);
    EXPECT_EQ(link.Caps().usagePage, 0xFF00);

    utility::FramePort frames(link);
    std::vector<Bytes> sent;
    for (const std::uint8_t code : {utility::kReadDefaultParameters, utility::kReadParameters}) {
        SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(code));
        // Let touch reports pile up on the node before the frame goes out.
        std::this_thread::sleep_for(50ms);
        utility::BuildAddressedFrame(frames.commandFrame, utility::kTouchAddress, code);
        sent.emplace_back(frames.commandFrame.begin(), frames.commandFrame.end());
        ASSERT_TRUE(frames.SendFrame());
        EXPECT_EQ(frames.ReadStatus(), 1);
        EXPECT_EQ(Bytes(frames.replyFrame.begin(), frames.replyFrame.end()),
                  FreshReplies(kVendor, kProduct, sent.back()).front());
    }
    EXPECT_EQ(controller.Received(), sent);

    std::map<std::uint8_t, int> seen;
    for (int reply = 0; reply < 2; ++reply) ASSERT_FALSE(ReadUntil(*wholeNode, kVendorReportId, seen).empty());
    EXPECT_GT(seen[kTouchReportId], 0);
}

// The window waits for the operator while the screen is touched: the stream fills the
// kernel's queue many times over before Save goes out, and Save still gets its reply.
// Flashwick's searches take the same collection and see a Cap-TouchScreen.
TEST_F(CompositeTest, SaveSecondsAfterConnectGetsItsReplyAndFlashwickSeesTheVendorCollection) {
    platform::HidrawBackend backend;
    HidLink link(backend, LinkFlavor::Utility);
    HidFinder finder(backend, link);
    ASSERT_EQ(finder.FindController(kVendor, kProduct), 1);
    utility::FramePort frames(link);
    utility::BuildAddressedFrame(frames.commandFrame, utility::kTouchAddress, utility::kReadParameters);
    ASSERT_TRUE(frames.SendFrame());
    ASSERT_EQ(frames.ReadStatus(), 1);
    const Bytes block(frames.replyFrame.begin() + 4, frames.replyFrame.begin() + 26);

    std::this_thread::sleep_for(2s);  // about 250 touch reports
    constexpr std::uint8_t kSave = 0x6B;
    utility::BuildAddressedFrame(frames.commandFrame, utility::kTouchAddress, kSave, block);
    const Bytes save(frames.commandFrame.begin(), frames.commandFrame.end());
    ASSERT_TRUE(frames.SendFrame());
    EXPECT_EQ(frames.ReadStatus(), 1);
    EXPECT_EQ(Bytes(frames.replyFrame.begin(), frames.replyFrame.end()), FreshReplies(kVendor, kProduct, save).front());
    EXPECT_EQ(controller.Received().back(), save);

    HidLink updaterLink(backend, LinkFlavor::Updater);
    HidFinder watch(backend, updaterLink);
    EXPECT_EQ(watch.FindByVendor(0x126C, 0x4352), 0);
    ASSERT_EQ(watch.FindByVendor(kVendor, kProduct), 1) << "the watch's Cap-TouchScreen search";
    EXPECT_EQ(updaterLink.Caps().usagePage, 0xFF00);
    EXPECT_EQ(updaterLink.Caps().inputReportByteLength, 64);
    EXPECT_EQ(updaterLink.Caps().outputReportByteLength, 64);
}

TEST_F(CompositeTest, EachCandidatesReaderGetsOnlyItsCollectionsReports) {
    platform::HidrawBackend backend;
    auto touch = backend.open(controller.Node() + "#1", HidAccess::Read);
    auto vendor = backend.open(controller.Node() + "#2", HidAccess::ReadWrite);
    ASSERT_TRUE(touch && vendor);

    Frame frame{};
    utility::BuildAddressedFrame(frame, utility::kTouchAddress, utility::kReadParameters);
    ASSERT_EQ(vendor->write(frame, 1000ms), HidStatus::Ok);
    Bytes reply(kFrameLength + 8);
    std::size_t length = 0;
    ASSERT_EQ(vendor->read(reply, 2000ms, length), HidStatus::Ok);
    reply.resize(length);
    EXPECT_EQ(reply, FreshReplies(kVendor, kProduct, frame).front());
    // The digitizer goes on streaming; none of it reaches the vendor reader.
    Bytes more(kFrameLength);
    EXPECT_EQ(vendor->read(more, 100ms, length), HidStatus::Timeout);

    for (int n = 0; n < 20; ++n) {
        Bytes report(kFrameLength + 8);
        ASSERT_EQ(touch->read(report, 2000ms, length), HidStatus::Ok);
        EXPECT_EQ(length, kTouchReportLength);
        EXPECT_EQ(report[0], kTouchReportId);
    }
}

}  // namespace
}  // namespace orv::kerneltest
