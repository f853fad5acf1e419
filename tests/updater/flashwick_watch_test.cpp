// The device watch on the in-process bus: the census and state table by device set,
// the information line's acceptance list, the face cycle, COM mode and the line's
// message boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/flashwick_fixture.h"
#include "updater/shell/device_watch.h"

namespace orv::updater::test {
namespace {

using Plug = std::function<void(sim::DeviceBus&)>;

// Returns a deferred plug that adds one Model to whatever bus it is given, so a case can be
// written once at instantiation and replayed on each test's own fixture bus; the arguments are
// captured by value, so they outlive the call.
template <typename Model, typename... Args>
Plug Add(Args... args) {
    return [=](sim::DeviceBus& bus) { bus.add<Model>(args...); };
}

// Expected enabled state of the Connect, Download, Erase and Default buttons after the first tick;
// restore is compared against id::Default.
struct Buttons {
    bool connect, download, erase, restore;
};

// One device set with what the watch must report for it: census counts, titles before and after
// the first tick, buttons, the identity the finder took, and how the information line starts.
struct CensusCase {
    const char* name;
    std::vector<Plug> devices;
    // Counts after the first tick, compared field by field in the order the cases list them:
    // download, device, Vesper Deck, alternate device, cap-touch and LED strip.
    DeviceCensus census;
    // Title after the first tick; for a download device this shows the first face of the cycle,
    // ":P", rather than the start-up ":)".
    const char* tickTitle;
    // Title straight after OnInitDialog, before any tick has run.
    const char* startupTitle;
    Buttons buttons;
    ActiveIdentity identity;  // after the census; vendor 0 when nothing was taken
    const char* linePrefix;   // "" for an empty line
};

// No button is enabled: used for no device, download devices (no file loaded) and every too-many
// case.
constexpr Buttons kAllOff{false, false, false, false};
// Connect and Default enabled, Download and Erase not, as for an ordinary device, the alternate
// device and the Vesper Deck.
constexpr Buttons kDevice{true, false, false, true};
// Cap-touch and LED strip controllers enable Connect alone.
constexpr Buttons kConnectOnly{true, false, false, false};
constexpr const char* kNone = ":( No device connected...";
constexpr const char* kTooMany = ":( Not support too many devices connected...";

// Each parameter gets a fresh fixture, so no bus or dialog state carries from one device set to
// the next.
class CensusTest : public ::testing::TestWithParam<CensusCase> {
protected:
    FlashwickFixture f;
};

TEST_P(CensusTest, ClassifiesTheDevicesPresent) {
    const CensusCase& c = GetParam();
    // Every plug runs before OnInitDialog, so the start-up check already sees the devices, and
    // that is what the start-up title is compared against.
    for (const Plug& plug : c.devices) plug(f.platform.bus);
    f.dialog.OnInitDialog();
    EXPECT_EQ(f.view.Title(), c.startupTitle);
    // A single tick is enough for the census, the title, the buttons and the information line to
    // settle.
    f.Tick();

    const DeviceCensus& got = f.dialog.State().census;
    EXPECT_EQ(got.downloadCount, c.census.downloadCount);
    EXPECT_EQ(got.deviceCount, c.census.deviceCount);
    EXPECT_EQ(got.vesperDeckCount, c.census.vesperDeckCount);
    EXPECT_EQ(got.deviceAltCount, c.census.deviceAltCount);
    EXPECT_EQ(got.capTouchCount, c.census.capTouchCount);
    EXPECT_EQ(got.ledStripCount, c.census.ledStripCount);
    EXPECT_EQ(f.view.Title(), c.tickTitle);
    EXPECT_EQ(f.Enabled(id::Connect), c.buttons.connect);
    EXPECT_EQ(f.Enabled(id::Download), c.buttons.download);
    EXPECT_EQ(f.Enabled(id::Erase), c.buttons.erase);
    EXPECT_EQ(f.Enabled(id::Default), c.buttons.restore);
    // The vendor is always compared; the product only when a device was taken, since the cases
    // leave it 0 otherwise.
    EXPECT_EQ(f.dialog.Finder().GetActiveIdentity().vendorId, c.identity.vendorId);
    if (c.identity.vendorId != 0) {
        EXPECT_EQ(f.dialog.Finder().GetActiveIdentity().productId, c.identity.productId);
    }
    const std::string line = f.view.ControlText(id::DeviceLine);
    if (*c.linePrefix == '\0') {
        EXPECT_EQ(line, "");
    } else {
        // rfind with position 0 only matches at the start, so this is a starts-with check; the
        // serial part after the prefix varies and is not compared.
        EXPECT_EQ(line.rfind(c.linePrefix, 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    }
    // Neither the census nor the information line may raise a message box for any of these device
    // sets.
    EXPECT_TRUE(f.view.recorded.messages.empty());
}

// The taken identity need not be the plugged one: DeviceAlt8342 plugs product 0x0001 and expects
// 0x010A, VesperDeck shows PID_F8FF on the line yet takes 0xF6FF, and two alternate devices take
// 0x1FF7/0x0007. The line shows only the first accepted device, and it is filled even when the
// census counts nothing (DF55NotCounted). Two ordinary devices still count as one.
INSTANTIATE_TEST_SUITE_P(
    DeviceSets, CensusTest,
    ::testing::Values(
        CensusCase{"Nothing", {}, {}, kNone, kNone, kAllOff, {0, 0}, ""},
        CensusCase{"DownloadDF53", {Add<sim::DownloadDevice>(0xDF53)}, {1, 0, 0, 0, 0, 0},
                   ":P The download device is connected...", ":) The download device is connected...", kAllOff,
                   {0xDF53, 0xDF53}, "Dev Info:USB\\VID_DF53&PID_DF53\\"},
        CensusCase{"Download32Byte", {Add<sim::DownloadDevice>(0xDF50, 0, 32)}, {1, 0, 0, 0, 0, 0},
                   ":P The download device is connected...", ":) The download device is connected...", kAllOff,
                   {0xDF50, 0xDF50}, "Dev Info:USB\\VID_DF50&PID_DF50\\"},
        CensusCase{"DF55NotCounted", {Add<sim::DownloadDevice>(0xDF55)}, {}, kNone, kNone, kAllOff, {0, 0},
                   "Dev Info:USB\\VID_DF55&PID_DF55\\"},
        CensusCase{"Product8888NeverTaken", {Add<sim::NormalDevice>(0x1AAD, 0x8888)}, {}, kNone, kNone, kAllOff,
                   {0, 0}, ""},
        CensusCase{"TwoDevices", {Add<sim::NormalDevice>(), Add<sim::NormalDevice>()}, {0, 1, 0, 0, 0, 0},
                   ":) The Device is connected...", ":) The Device is connected...", kDevice, {0x1AAD, 0x000F},
                   "Dev Info:USB\\VID_1AAD&PID_000F\\"},
        CensusCase{"DeviceAlt8342", {Add<sim::NormalDevice>(0x8342, 0x0001)}, {0, 0, 0, 1, 0, 0},
                   ":) The Device is connected...", ":) The Device is connected...", kDevice, {0x8342, 0x010A},
                   "Dev Info:USB\\VID_8342&PID_0001\\"},
        CensusCase{"DeviceAlt8342And1FF7",
                   {Add<sim::NormalDevice>(0x8342, 0x0001), Add<sim::NormalDevice>(0x1FF7, 0x0002)},
                   {0, 0, 0, 2, 0, 0}, kTooMany, kTooMany, kAllOff, {0x1FF7, 0x0007},
                   "Dev Info:USB\\VID_8342&PID_0001\\"},
        CensusCase{"VesperDeck", {Add<sim::VesperDeck>()}, {0, 0, 1, 0, 0, 0}, ":) Vesper Deck is connected...",
                   ":) Vesper Deck is connected...", kDevice, {0x05AC, 0xF6FF}, "Dev Info:USB\\VID_05AC&PID_F8FF\\"},
        CensusCase{"VesperDeckWithoutVendorPage", {Add<sim::VesperDeck>(0xF8FF, 0x0001, 6)}, {}, kNone, kNone,
                   kAllOff, {0, 0}, "Dev Info:USB\\VID_05AC&PID_F8FF\\"},
        CensusCase{"CapTouch", {Add<sim::TouchController>()}, {0, 0, 0, 0, 1, 0},
                   ":) Cap-TouchScreen is connected...", ":) Cap-TouchScreen is connected...", kConnectOnly,
                   {0x2965, 0x5023}, "Dev Info:USB\\VID_2965&PID_5023\\"},
        CensusCase{"CapTouch8ByteReports", {Add<sim::TouchController>(0x2965, 0x5023, 8)}, {}, kNone, kNone,
                   kAllOff, {0, 0}, "Dev Info:USB\\VID_2965&PID_5023\\"},
        CensusCase{"LedStrip", {Add<sim::LedController>()}, {0, 0, 0, 0, 0, 1},
                   ":) LED Strip Controller is connected...", ":) LED Strip Controller is connected...",
                   kConnectOnly, {0x126C, 0x4352}, "Dev Info:USB\\VID_126C&PID_4352\\"},
        CensusCase{"CapTouchAndLedStrip", {Add<sim::TouchController>(), Add<sim::LedController>()},
                   {0, 0, 0, 0, 1, 1}, kTooMany, kTooMany, kAllOff, {0x126C, 0x4352},
                   "Dev Info:USB\\VID_2965&PID_5023\\"},
        // Mixed censuses and two download devices match no row: too many at a tick too.
        CensusCase{"TwoDownloadDevices", {Add<sim::DownloadDevice>(0xDF50), Add<sim::DownloadDevice>(0xDF51)},
                   {2, 0, 0, 0, 0, 0}, kTooMany, kTooMany, kAllOff, {0xDF51, 0xDF51},
                   "Dev Info:USB\\VID_DF50&PID_DF50\\"},
        CensusCase{"DownloadAndCapTouch", {Add<sim::DownloadDevice>(0xDF52), Add<sim::TouchController>()},
                   {1, 0, 0, 0, 1, 0}, kTooMany, kTooMany, kAllOff, {0x2965, 0x5023},
                   "Dev Info:USB\\VID_DF52&PID_DF52\\"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each download-mode vendor id alone is the download device, with itself as the
// identity; its neighbours and 0xDF55 are counted nowhere.
TEST(DownloadVendorIds, EachAloneIsTheDownloadDeviceAndNoNeighbourIs) {
    // The download range 0xDF50–0xDF59 with 0xDF55 left out.
    const std::vector<std::uint16_t> downloadIds = {0xDF50, 0xDF51, 0xDF52, 0xDF53, 0xDF54,
                                                    0xDF56, 0xDF57, 0xDF58, 0xDF59};
    // Walking from 0xDF4E to 0xDF5A checks the two ids below the range, the one above it and the
    // gap at 0xDF55 along with the listed ids.
    for (std::uint16_t vendor = 0xDF4E; vendor <= 0xDF5A; ++vendor) {
        SCOPED_TRACE(testing::Message() << std::hex << vendor);
        const bool listed = std::find(downloadIds.begin(), downloadIds.end(), vendor) != downloadIds.end();
        // A new fixture per vendor, so the face counter and census start over each time.
        FlashwickFixture f;
        f.platform.bus.add<sim::DownloadDevice>(vendor);
        f.dialog.OnInitDialog();
        EXPECT_EQ(f.view.Title(), listed ? ":) The download device is connected..." : kNone);
        f.Tick();
        EXPECT_EQ(f.dialog.State().census.downloadCount, listed ? 1 : 0);
        EXPECT_EQ(f.view.Title(), listed ? ":P The download device is connected..." : kNone);
        // A listed download device is its own identity, vendor and product alike; an unlisted one
        // leaves vendor 0.
        EXPECT_EQ(f.dialog.Finder().GetActiveIdentity().vendorId, listed ? vendor : 0);
    }
}

// --- Information line --------------------------------------------------------

struct LineCase {
    // Raw device identifier as the information line would receive it.
    const char* id;
    // Whether WatchAccepts takes it under default settings.
    bool accepted;
};

// No fixture: WatchAccepts is called directly on a string and settings.
class AcceptanceTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(AcceptanceTest, TakesTheListedIdentifiers) {
    // Default-constructed settings, so only the built-in list decides.
    EXPECT_EQ(WatchAccepts(GetParam().id, UsbSettings{}), GetParam().accepted) << GetParam().id;
}

// Matching is by prefix: "USB\\VID_1AAD" and even "USB\\VID_DF" pass while "USB\\VID_D" does not.
// Vendor 05AC passes only with products F8FF or F6FF, and 1AAD is refused with 8888. 1FF7&PID_0007
// is refused even though the census can take it as the identity. HID identifiers and the empty
// string are refused.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, AcceptanceTest,
    ::testing::Values(LineCase{"USB\\VID_1AAD&PID_000F\\1", true}, LineCase{"USB\\VID_1AAD&PID_8888\\1", false},
                      LineCase{"USB\\VID_1AAD", true}, LineCase{"USB\\VID_31DB&PID_0001\\X", true},
                      LineCase{"USB\\VID_8342", true}, LineCase{"USB\\VID_DF55&PID_DF55\\S", true},
                      LineCase{"USB\\VID_DF", true}, LineCase{"USB\\VID_D", false},
                      LineCase{"USB\\VID_0596&PID_0001", true}, LineCase{"USB\\VID_2965&PID_5023", true},
                      LineCase{"USB\\VID_0EEF&PID_0001", true}, LineCase{"USB\\VID_04E7&PID_0001", true},
                      LineCase{"USB\\VID_126C&PID_4352", true}, LineCase{"USB\\VID_0914&PID_0001", true},
                      LineCase{"USB\\VID_2B7F&PID_0001", true}, LineCase{"USB\\VID_23F6&PID_0001", true},
                      LineCase{"USB\\VID_05AC&PID_F8FF\\1", true}, LineCase{"USB\\VID_05AC&PID_F6FF\\1", true},
                      LineCase{"USB\\VID_05AC&PID_1234\\1", false}, LineCase{"USB\\VID_1FF7&PID_0007\\1", false},
                      LineCase{"HID\\VID_2965&PID_5023", false}, LineCase{"", false}));

// With a vendor and product configured, only that exact pair is taken.
TEST(AcceptanceConfigured, TakesTheConfiguredIdentityOnly) {
    const UsbSettings configured{0x1234, 0x00AB};
    EXPECT_TRUE(WatchAccepts("USB\\VID_1234&PID_00AB\\SERIAL", configured));
    EXPECT_FALSE(WatchAccepts("USB\\VID_1234&PID_00AC\\SERIAL", configured));
    // The same identifier is refused once the configured vendor no longer matches it.
    EXPECT_FALSE(WatchAccepts("USB\\VID_1234&PID_00AB\\SERIAL", UsbSettings{0, 0x00AB}));
}

// The fixture's members (platform, dialog, view, Tick) are reached directly from the test bodies.
class WatchTest : public ::testing::Test, protected FlashwickFixture {};

TEST_F(WatchTest, LowerCaseIdentifierIsShownInUpperCase) {
    // A raw readable instance with a lower-case identifier; the line shows it upper-cased, serial
    // included.
    platform.bus.addInstance({true, "usb\\vid_2965&pid_5023\\abc", {}});
    dialog.OnInitDialog();
    Tick();
    EXPECT_EQ(view.ControlText(id::DeviceLine), "Dev Info:USB\\VID_2965&PID_5023\\ABC\r\n");
}

// --- Face cycle ----------------------------------------------------------------

TEST_F(WatchTest, DownloadDeviceCyclesItsFacesAndFollowsTheFileAndBusy) {
    platform.bus.add<sim::DownloadDevice>(0xDF53);
    dialog.OnInitDialog();
    std::vector<std::string> faces;
    // Seven ticks cover one five-tick cycle of faces plus two more, so the check covers the wrap
    // back to ":P".
    for (int tick = 0; tick < 7; ++tick) {
        Tick();
        faces.push_back(view.Title().substr(0, 2));
        // In download mode with no file loaded, Connect, Default and Download stay disabled on
        // every face.
        EXPECT_FALSE(Enabled(id::Connect));
        EXPECT_FALSE(Enabled(id::Default));
        EXPECT_FALSE(Enabled(id::Download));
    }
    EXPECT_EQ(faces, (std::vector<std::string>{":P", ":b", ":)", ":)", ":)", ":P", ":b"}));
    // Seven ticks through a five-tick cycle leave the counter at 2.
    EXPECT_EQ(dialog.Watch().DownloadFaceCounter(), 2);

    // Marks a file as loaded without loading one; the next tick re-evaluates Download and Erase.
    dialog.MutableState().romReady = 1;
    Tick();
    EXPECT_TRUE(Enabled(id::Download));
    EXPECT_TRUE(Enabled(id::Erase));
    // A busy dialog disables Download and Erase again, even with a file ready.
    dialog.MutableState().busy = 1;
    Tick();
    EXPECT_FALSE(Enabled(id::Download));
    EXPECT_FALSE(Enabled(id::Erase));
}

TEST_F(WatchTest, OtherStatesLeaveTheFaceCounterWhereItStands) {
    // plug returns an id, so the same device object can be unplugged and replugged later.
    const sim::DeviceId download = platform.bus.plug(std::make_unique<sim::DownloadDevice>(0xDF51));
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Watch().DownloadFaceCounter(), 0);  // the start-up check does not step it
    Tick();
    Tick();
    // The tick with the device gone shows no device and must not step the face counter.
    platform.bus.unplug(download);
    Tick();
    EXPECT_EQ(view.Title(), kNone);
    platform.bus.replug(download);
    Tick();
    EXPECT_EQ(view.Title(), ":) The download device is connected...");  // counter 2 -> 3
}

// The census is read once and kept while nothing on the bus changes: ticks on an
// unchanged bus open no node, and the tick after a change sees it.
TEST_F(WatchTest, UnchangedBusOpensNoNodeBetweenTicks) {
    // The download device and a second device of a kind the census does not count; together they
    // still classify as a download device.
    const sim::DeviceId download = platform.bus.plug(std::make_unique<sim::DownloadDevice>());
    const sim::DeviceId other = platform.bus.plug(std::make_unique<sim::QuietDevice>(
        sim::DeviceIdentity{0x0F0F, 0x0001, 64, 64, 0xFF00, 1, "", "Other"}));
    dialog.OnInitDialog();
    Tick();
    // Handle counts are sampled after the first tick, so only the five later ticks are measured.
    const sim::HandleCount downloadBefore = platform.bus.handleCount(download);
    const sim::HandleCount otherBefore = platform.bus.handleCount(other);
    for (int i = 0; i < 5; ++i) Tick();
    EXPECT_EQ(platform.bus.handleCount(download).opened, downloadBefore.opened);
    EXPECT_EQ(platform.bus.handleCount(other).opened, otherBefore.opened);
    // Classify turns the kept census into a watch state; the census still holds the download
    // device after five unchanged ticks.
    EXPECT_EQ(Classify(dialog.State().census), WatchState::DownloadDevice);

    // Each bus change is picked up on the very next tick: unplugging shows no device, replugging
    // counts the device again.
    platform.bus.unplug(download);
    Tick();
    EXPECT_EQ(view.Title(), ":( No device connected...");
    platform.bus.replug(download);
    Tick();
    EXPECT_EQ(dialog.State().census.downloadCount, 1);
    // A download device plus an LED strip is a mixed census, which yields the too-many title.
    platform.bus.add<sim::LedController>();
    Tick();
    EXPECT_EQ(view.Title(), ":( Not support too many devices connected...");
}

TEST_F(WatchTest, OtherTimerIdsDoNothing) {
    platform.bus.add<sim::LedController>();
    dialog.OnInitDialog();
    // Records how many titles were set so far; a timer other than 1 must add none.
    const auto titles = view.recorded.titles.size();
    dialog.OnTimer(2);
    EXPECT_EQ(view.recorded.titles.size(), titles);
}

// --- COM mode --------------------------------------------------------------------

TEST_F(WatchTest, ComModeTickStopsTheTimerAndDisablesConnectOnly) {
    platform.bus.add<sim::NormalDevice>();
    dialog.OnInitDialog();
    // OnInitDialog starts timer 1 at 500 ms; it drives every watch tick.
    EXPECT_EQ(view.timers.at(1), std::chrono::milliseconds(500));
    // Choosing a serial port already enables Download, which the tick must then keep.
    SelectPort(3);
    ASSERT_TRUE(Enabled(id::Download));
    // Connect is forced on so that the tick's disabling of it can be seen.
    view.EnableControl(id::Connect, true);
    Tick();
    // Timer 1 is gone, so no later USB tick can overwrite the COM-mode title or buttons.
    EXPECT_EQ(view.timers.count(1), 0u);
    EXPECT_FALSE(Enabled(id::Connect));
    EXPECT_TRUE(Enabled(id::Download));
    EXPECT_TRUE(Enabled(id::Erase));
    EXPECT_EQ(view.Title(), ":) Uart device firmware downloading...");
}

// --- Information line failures -----------------------------------------------------

TEST_F(WatchTest, RefusedDeviceListKeepsTheLineAndGoesOn) {
    platform.bus.add<sim::LedController>();
    dialog.OnInitDialog();
    Tick();
    const std::string before = view.ControlText(id::DeviceLine);
    // From here on the bus refuses to list instances, so the next tick's line update fails.
    platform.bus.setInstanceListRefused(true);
    Tick();
    // Exactly one box is shown for the refused list.
    ASSERT_EQ(view.recorded.messages.size(), 1u);
    EXPECT_EQ(view.recorded.messages[0].text, "Failed Get System Device List!!!:(");
    EXPECT_EQ(view.recorded.messages[0].caption, "Flashwick");
    // The failed list leaves the earlier line as it was, and the census still runs, so the title
    // keeps naming the LED strip.
    EXPECT_EQ(view.ControlText(id::DeviceLine), before);
    EXPECT_EQ(view.Title(), ":) LED Strip Controller is connected...");
}

TEST_F(WatchTest, UnreadableIdentifierEmptiesTheLine) {
    // An instance whose identifier cannot be read.
    platform.bus.addInstance({false, "", {}});
    dialog.OnInitDialog();
    // Stale text is set after start-up, so it is the tick that must clear it.
    view.SetControlText(id::DeviceLine, "Dev Info:old\r\n");
    Tick();
    ASSERT_EQ(view.recorded.messages.size(), 1u);
    EXPECT_EQ(view.recorded.messages[0].text, "Failed Get Deivce String Descriptor!!!:(");
    EXPECT_EQ(view.recorded.messages[0].caption, "Flashwick");
    // An unreadable identifier empties the line instead of keeping the old text.
    EXPECT_EQ(view.ControlText(id::DeviceLine), "");
    EXPECT_EQ(view.Title(), ":( No device connected...");
}

TEST_F(WatchTest, TicksWhileTheLineBoxIsOpenDoNothing) {
    platform.bus.setInstanceListRefused(true);
    dialog.OnInitDialog();
    int nested = 0;
    // Runs while the message box is open and simulates timer 1 firing up to three times from
    // inside it.
    view.whileMessageOpen = [this, &nested] {
        if (nested++ < 3) Tick();  // timer 1 keeps firing while the box is open
    };
    Tick();
    EXPECT_EQ(view.recorded.messages.size(), 1u);
    // One box and one callback run: the nested tick returned without opening a second box.
    EXPECT_EQ(nested, 1);
}

// --- Configured identity -------------------------------------------------------------

TEST(WatchSettings, ConfiguredVendorReplacesTheDevice) {
    const orv::test::TempFolder temp;
    const std::string path = (temp.path / "flashwick_watch_settings.ini").string();
    {
        // The settings file is written and closed in its own scope before the fixture reads it.
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("[USB_VID_PID]\nUSB_VID=0x1234\nUSB_PID=0x00AB\n", file);
        std::fclose(file);
    }
    // The fixture is built on this settings file instead of the defaults.
    FlashwickFixture f(path);
    f.platform.bus.add<sim::NormalDevice>(0x1AAD, 0x000F);
    f.platform.bus.add<sim::NormalDevice>(0x1234, 0x5555);
    f.dialog.OnInitDialog();
    f.Tick();
    // Only one device is counted although two ordinary devices are plugged.
    EXPECT_EQ(f.dialog.State().census.deviceCount, 1);
    EXPECT_EQ(f.dialog.Finder().GetActiveIdentity().vendorId, 0x1234);
    // The identity is the configured pair, not the plugged product 0x5555.
    EXPECT_EQ(f.dialog.Finder().GetActiveIdentity().productId, 0x00AB);
    EXPECT_EQ(f.view.Title(), ":) The Device is connected...");
    // The line still shows the first plugged device, 1AAD/000F.
    EXPECT_EQ(f.view.ControlText(id::DeviceLine).rfind("Dev Info:USB\\VID_1AAD&PID_000F\\", 0), 0u);
}

}  // namespace
}  // namespace orv::updater::test
