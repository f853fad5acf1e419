// A numbered 64-byte vendor device under the kernel's hidraw driver: the searches take
// it and Connect's two exchanges get the model's replies; every open sees every report.
#include <gtest/gtest.h>

#include <algorithm>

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

// One row of the Connect test. productId is both plugged and searched for, flavor picks the link,
// and search points to the HidFinder member to call, so rows can differ in the search they use.
struct ConnectCase {
    const char* name;
    std::uint16_t productId;
    LinkFlavor flavor;
    int (HidFinder::*search)(std::uint16_t, std::uint16_t);
};

class ConnectTest : public ::testing::TestWithParam<ConnectCase> {};

// Connect: the search, then the default block (0x6E) and the current block (0x6C).
TEST_P(ConnectTest, SearchTakesTheNodeAndBothExchangesGetTheModelsReplies) {
    const std::uint16_t product = GetParam().productId;
    PluggedController controller(kVendor, product);
    ASSERT_FALSE(controller.Node().empty()) << "the kernel made no hidraw node";

    platform::HidrawBackend backend;
    const auto listed = backend.listInterfaces();
    ASSERT_TRUE(listed);
    // The node must be listed exactly once; a count of 0 or 2 both fail.
    EXPECT_EQ(std::count(listed->begin(), listed->end(), controller.Node()), 1);

    HidLink link(backend, GetParam().flavor);
    HidFinder finder(backend, link);
    // Called through .* on the row's member pointer; exactly one match is required.
    ASSERT_EQ((finder.*GetParam().search)(kVendor, product), 1);
    EXPECT_EQ(link.Caps().usagePage, 0xFF00);
    EXPECT_EQ(link.Caps().usage, 1);
    EXPECT_EQ(link.Caps().inputReportByteLength, 64);
    EXPECT_EQ(link.Caps().outputReportByteLength, 64);

    utility::FramePort frames(link);
    std::vector<Bytes> sent;
    // Default block first, then current block. Each frame is copied into sent before SendFrame, so
    // Received can be compared with the exact bytes written.
    for (const std::uint8_t code : {utility::kReadDefaultParameters, utility::kReadParameters}) {
        SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(code));
        utility::BuildAddressedFrame(frames.commandFrame, utility::kTouchAddress, code);
        sent.emplace_back(frames.commandFrame.begin(), frames.commandFrame.end());
        ASSERT_TRUE(frames.SendFrame());
        EXPECT_EQ(frames.ReadStatus(), 1);
        // The expected reply comes from a new model given only this frame. The size check makes
        // sure there is exactly one before front() is read.
        const auto expected = FreshReplies(kVendor, product, sent.back());
        ASSERT_EQ(expected.size(), 1u);
        EXPECT_EQ(Bytes(frames.replyFrame.begin(), frames.replyFrame.end()), expected.front());
    }
    // The kernel hands the device each 64-byte write whole, report id first.
    EXPECT_EQ(controller.Received(), sent);
    EXPECT_TRUE(link.IsConnected());
}

// The lambda names each instance after its row, as in
// ConnectTest.SearchTakesTheNodeAndBothExchangesGetTheModelsReplies/UpdaterByVendor.
INSTANTIATE_TEST_SUITE_P(Flavors, ConnectTest,
                         ::testing::Values(ConnectCase{"Utility", kProduct, LinkFlavor::Utility, &HidFinder::FindController},
                                           ConnectCase{"UpdaterByVendor", kProduct, LinkFlavor::Updater,
                                                       &HidFinder::FindByVendor},
                                           ConnectCase{"UpdaterVendorPage", 0xF8FF, LinkFlavor::Updater,
                                                       &HidFinder::FindVendorPage}),
                         [](const auto& info) { return std::string(info.param.name); });

// A report that tells which of the run it is from every byte.
Bytes NumberedReport(int n) {
    Bytes report(kFrameLength);
    report[0] = kVendorReportId;
    // Byte i of report n is n*7+i modulo 256; report 2 has 15 at byte 1. Within 40 reports, two of
    // them differ in each data byte, so a lost or reordered report shows.
    for (std::size_t i = 1; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(n * 7 + i);
    return report;
}

TEST(TwoOpens, EachOpenOfTheNodeSeesEveryReportAndALaterOpenNoneOfThem) {
    PluggedController controller(kVendor, kProduct);
    ASSERT_FALSE(controller.Node().empty());
    platform::HidrawBackend backend;
    auto first = backend.open(controller.Node(), HidAccess::Read);
    // Both opens exist before any report is sent, so each should get its own copy of the queue.
    auto second = backend.open(controller.Node(), HidAccess::ReadWrite);
    ASSERT_TRUE(first && second);

    // Fewer than the 64 reports the kernel keeps for each open.
    constexpr int kReports = 40;
    for (int n = 0; n < kReports; ++n) ASSERT_TRUE(controller.Device().Send(NumberedReport(n)));
    // Opened after all sends, so its queue is expected to stay empty.
    auto later = backend.open(controller.Node(), HidAccess::Read);
    ASSERT_TRUE(later);

    for (auto* handle : {first.get(), second.get()}) {
        for (int n = 0; n < kReports; ++n) {
            Bytes got(kFrameLength + 8);
            std::size_t length = 0;
            // Reports must come back whole and in send order. The buffer is 8 bytes longer than a
            // frame, so a longer report shows up as a mismatch.
            ASSERT_EQ(handle->read(got, 2000ms, length), HidStatus::Ok) << "report " << n;
            got.resize(length);
            EXPECT_EQ(got, NumberedReport(n)) << "report " << n;
        }
        Bytes none(kFrameLength);
        std::size_t length = 0;
        // A zero timeout polls once: Timeout means nothing beyond the 40 was queued for this open.
        EXPECT_EQ(handle->read(none, 0ms, length), HidStatus::Timeout);
    }
    Bytes none(kFrameLength);
    std::size_t length = 0;
    EXPECT_EQ(later->read(none, 0ms, length), HidStatus::Timeout);
}

}  // namespace
}  // namespace orv::kerneltest
