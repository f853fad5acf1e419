// The three HID searches and the instance scan, against devices on the in-process bus.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "link/hid_finder.h"
#include "sim/inproc_platform.h"
#include "sim/models/updater_devices.h"

namespace orv {
namespace {

// One device interface to plug: 64-byte reports on usage page 0xFF00 unless a case says otherwise,
// and opens succeed unless refusesOpen is set.
struct Shape {
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::uint16_t inputLength = 64;
    std::uint16_t outputLength = 64;
    std::uint16_t usagePage = 0xFF00;
    bool refusesOpen = false;
};

enum class Search { Controller, ByVendor, VendorPage };

struct SearchCase {
    const char* name;
    std::vector<Shape> devices;
    Search search;
    std::uint16_t vendorId;
    std::uint16_t productId;
    int taken;            // expected count
    // A value of -1 skips the check of which device the link writes to.
    int takenIndex = -1;  // which device the link was opened on
};

// Each device gets the serial "DEV" plus its index, so interfaces with the same ids stay distinct.
std::unique_ptr<sim::DeviceModel> MakeDevice(const Shape& shape, int index) {
    sim::DeviceIdentity identity;
    identity.vendorId = shape.vendorId;
    identity.productId = shape.productId;
    identity.inputReportByteLength = shape.inputLength;
    identity.outputReportByteLength = shape.outputLength;
    identity.usagePage = shape.usagePage;
    identity.serial = "DEV" + std::to_string(index);
    return std::make_unique<sim::QuietDevice>(identity);
}

class SearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTest, TakesTheFirstFittingInterface) {
    const SearchCase& c = GetParam();
    sim::InProcessPlatform platform;
    std::vector<sim::DeviceId> ids;
    for (std::size_t i = 0; i < c.devices.size(); ++i) {
        ids.push_back(platform.bus.plug(MakeDevice(c.devices[i], static_cast<int>(i))));
        // Opening this interface fails with PermissionDenied, so the search has to move on to the
        // next one.
        if (c.devices[i].refusesOpen)
            platform.bus.setOpenRefused(ids.back(), platform::OpenFailure::PermissionDenied);
    }
    // The controller search runs on a Utility link and the other two on an Updater link.
    HidLink link(platform.hid(), c.search == Search::Controller ? LinkFlavor::Utility : LinkFlavor::Updater);
    HidFinder finder(platform.hid(), link);

    int taken = 0;
    switch (c.search) {
    case Search::Controller: taken = finder.FindController(c.vendorId, c.productId); break;
    case Search::ByVendor: taken = finder.FindByVendor(c.vendorId, c.productId); break;
    case Search::VendorPage: taken = finder.FindVendorPage(c.vendorId, c.productId); break;
    }
    EXPECT_EQ(taken, c.taken);
    // IsConnected is compared with the count, which is 1 or 0.
    EXPECT_EQ(link.IsConnected(), c.taken);
    if (c.takenIndex < 0) return;

    // The link writes to the device that was taken.
    Frame frame{};
    frame[0] = 0x42;
    // Clearing the trace first keeps the search's own traffic out of the count below.
    platform.bus.clearTrace();
    ASSERT_TRUE(link.WriteReport(std::chrono::milliseconds(200), frame));
    ASSERT_EQ(platform.bus.trace().size(), 1u);
    // Exactly one write must be traced, and it must be on the device at takenIndex.
    EXPECT_EQ(platform.bus.trace()[0].device, ids[static_cast<std::size_t>(c.takenIndex)]);
    // These searches record the requested ids, not the device's own. For example,
    // ByVendorExpectedProductIsRecorded plugs 0x1AAD/0x1234, and the identity reports product
    // 0x000F.
    if (c.search != Search::Controller) {
        EXPECT_EQ(finder.GetActiveIdentity().vendorId, c.vendorId);
        EXPECT_EQ(finder.GetActiveIdentity().productId, c.productId);
    }
}

// Some cases in the table hinge on fine points. A vendor 0x2965 device is taken for any requested
// ids, and a 65-byte input or 32-byte reports rule out a controller. ByVendor takes 32-byte
// reports but never product 0x8888, and it refuses unequal lengths (64 in, 32 out). VendorPage
// takes product 0xF8FF when 0xF6FF is requested, but only on page 0xFF00.
INSTANTIATE_TEST_SUITE_P(
    Discovery, SearchTest,
    ::testing::Values(
        SearchCase{"VendorAndProductMatch", {{0x2965, 0x5023}}, Search::Controller, 0x2965, 0x5023, 1, 0},
        SearchCase{"Vendor2965TakenForAnyRequest", {{0x2965, 0x1111}}, Search::Controller, 0x126C, 0x4352, 1, 0},
        SearchCase{"OtherProductNotTaken", {{0x126C, 0x4353}}, Search::Controller, 0x126C, 0x4352, 0},
        SearchCase{"SixtyFiveByteInputRefused", {{0x126C, 0x4352, 65, 64}}, Search::Controller, 0x126C, 0x4352, 0},
        SearchCase{"ThirtyTwoByteNotAController", {{0x126C, 0x4352, 32, 32}}, Search::Controller, 0x126C, 0x4352, 0},
        SearchCase{"FirstOfTwoTaken", {{0x126C, 0x4352}, {0x126C, 0x4352}}, Search::Controller, 0x126C, 0x4352, 1, 0},
        SearchCase{"RefusingInterfaceSkipped", {{0x126C, 0x4352, 64, 64, 0xFF00, true}, {0x126C, 0x4352}},
                   Search::Controller, 0x126C, 0x4352, 1, 1},
        SearchCase{"NothingPresent", {}, Search::Controller, 0x2965, 0x5023, 0},
        SearchCase{"ByVendorTakesThirtyTwoBytes", {{0xDF51, 0xDF51, 32, 32}}, Search::ByVendor, 0xDF51, 0xDF51, 1, 0},
        SearchCase{"ByVendorExpectedProductIsRecorded", {{0x1AAD, 0x1234}}, Search::ByVendor, 0x1AAD, 0x000F, 1, 0},
        SearchCase{"ByVendorNever8888", {{0x1AAD, 0x8888}}, Search::ByVendor, 0x1AAD, 0x000F, 0},
        SearchCase{"ByVendorSkips8888ForTheNext", {{0x1AAD, 0x8888}, {0x1AAD, 0x0010}}, Search::ByVendor, 0x1AAD,
                   0x000F, 1, 1},
        SearchCase{"ByVendorUnequalLengths", {{0xDF50, 0xDF50, 64, 32}}, Search::ByVendor, 0xDF50, 0xDF50, 0},
        SearchCase{"VendorPageTaken", {{0x05AC, 0xF8FF}}, Search::VendorPage, 0x05AC, 0xF6FF, 1, 0},
        SearchCase{"VendorPageWrongPage", {{0x05AC, 0xF8FF, 64, 64, 0xFF01}}, Search::VendorPage, 0x05AC, 0xF6FF, 0},
        SearchCase{"VendorPageWrongProduct", {{0x05AC, 0x1234}}, Search::VendorPage, 0x05AC, 0xF6FF, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SearchStateTest, AFruitlessSearchClearsConnected) {
    sim::InProcessPlatform platform;
    platform.bus.plug(MakeDevice({0x126C, 0x4352}, 0));
    HidLink link(platform.hid(), LinkFlavor::Utility);
    HidFinder finder(platform.hid(), link);
    ASSERT_EQ(finder.FindController(0x126C, 0x4352), 1);
    // A failed search drops the connection that the earlier search made.
    EXPECT_EQ(finder.FindController(0x1234, 0x5678), 0);
    EXPECT_EQ(link.IsConnected(), 0);
}

// The extra entries are added to the bus's instance list, and refused makes listing the instances
// fail.
struct ScanCase {
    const char* name;
    std::vector<platform::InstanceEntry> extra;
    bool refused;
    InstanceScanResult::Outcome outcome;
    std::string accepted;
};

class InstanceScanTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(InstanceScanTest, StopsAtTheFirstAcceptedIdentifier) {
    const ScanCase& c = GetParam();
    sim::InProcessPlatform platform;
    for (const auto& entry : c.extra) platform.bus.addInstance(entry);
    platform.bus.setInstanceListRefused(c.refused);
    const auto result = ScanInstances(platform.instances(), [](std::string_view id) {
        // The prefixes are 12 and 21 characters long, so an id shorter than 21, like
        // "USB\\VID_1234", cannot match the second one.
        return PrefixEquals(id, 12, "USB\\VID_126C") || PrefixEquals(id, 21, "USB\\VID_1234&PID_5678");
    });
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.accepted, c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Scan, InstanceScanTest,
    ::testing::Values(
        ScanCase{"LowerCaseShownUpper", {{true, "usb\\vid_126c&pid_4352\\abc1", {}}}, false,
                 InstanceScanResult::Outcome::Done, "USB\\VID_126C&PID_4352\\ABC1"},
        ScanCase{"FirstAcceptedWins",
                 {{true, "PCI\\VEN_8086", {}}, {true, "USB\\VID_1234&PID_5678\\7", {}}, {true, "USB\\VID_126C&PID_4352\\8", {}}},
                 false, InstanceScanResult::Outcome::Done, "USB\\VID_1234&PID_5678\\7"},
        ScanCase{"ShorterThanComparedLengthComparedWhole", {{true, "USB\\VID_1234", {}}}, false,
                 InstanceScanResult::Outcome::Done, ""},
        ScanCase{"NoneAccepted", {{true, "USB\\VID_0001&PID_0002\\X", {}}}, false, InstanceScanResult::Outcome::Done, ""},
        ScanCase{"UnreadableStopsTheScan", {{false, "", {}}, {true, "USB\\VID_126C&PID_4352\\8", {}}}, false,
                 InstanceScanResult::Outcome::ReadFailed, ""},
        ScanCase{"ListRefused", {{true, "USB\\VID_126C&PID_4352\\8", {}}}, true, InstanceScanResult::Outcome::ListRefused,
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceInfoTextTest, FullWidthColonAndLineEnd) {
    // The expected text is the label, the separator bytes, the id, then CR LF; an empty id gives
    // empty text.
    EXPECT_EQ(DeviceInfoText("USB\\VID_126C&PID_4352\\1"), "Device Info\xEF\xBC\x9AUSB\\VID_126C&PID_4352\\1\r\n");
    EXPECT_EQ(DeviceInfoText(""), "");
}

}  // namespace
}  // namespace orv
