/*
 * Tests the engine's station building blocks on the in-process bus or on hand-made devices.
 * ListPresentDevices sorts each HID interface into a kind and gives it its socket and a per-socket
 * instance. ChooseDevices picks devices that meet a need, by name or all of them, or gives a
 * problem with a readable text. OneNodePlatform narrows a platform to one node, and optionally to
 * one socket. RunOnEach spreads work over threads and returns the outcomes in target order.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "engine/station/device_threads.h"
#include "engine/station/one_node_platform.h"
#include "engine/station/present_devices.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"

namespace orv::engine::station {
namespace {

// Five models give five entries. A multiset ignores the listing order but would still count a
// duplicate kind.
TEST(PresentDevices, EachInterfaceClassifiedOnItsOwn) {
    sim::InProcessPlatform platform;
    platform.bus.add<sim::DownloadDevice>(0xDF53);
    platform.bus.add<sim::NormalDevice>();
    platform.bus.add<sim::TouchController>();
    platform.bus.add<sim::LedController>();
    platform.bus.add<sim::VesperDeck>(0xF6FF);
    const auto present = ListPresentDevices(platform, UsbSettings{});
    std::multiset<std::string> kinds;
    for (const PresentDevice& device : present) kinds.insert(std::string(KindName(KindOf(device.kind))));
    EXPECT_EQ(kinds, (std::multiset<std::string>{"download", "device", "cap-touch", "led-strip", "vesper-deck"}));
    // InDownloadMode holds exactly for entries of the DownloadDevice kind, and for no other.
    for (const PresentDevice& device : present) EXPECT_EQ(device.InDownloadMode(), device.kind == WatchState::DownloadDevice);
}

// A device whose USB ids appear only in the settings is listed as a plain device when the settings
// name those ids, and not under the default settings.
TEST(PresentDevices, TheSettingsFilesDeviceIdentityCounts) {
    sim::InProcessPlatform platform;
    platform.bus.add<sim::NormalDevice>(0x1234, 0x00AB);
    EXPECT_TRUE(ListPresentDevices(platform, UsbSettings{}).empty());
    const auto present = ListPresentDevices(platform, UsbSettings{0x1234, 0x00AB});
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].kind, WatchState::Device);
}

// A model added without a socket gets the simulator's own name, "sim-0". Plugged models keep the
// socket they were given.
TEST(PresentDevices, EachCarriesTheSocketItIsPluggedInto) {
    sim::InProcessPlatform platform;
    platform.bus.add<sim::TouchController>();
    platform.bus.plug(std::make_unique<sim::LedController>(), "1-2.3");
    const auto locked = platform.bus.plug(std::make_unique<sim::NormalDevice>(), "1-4");
    platform.bus.setOpenRefused(locked, platform::OpenFailure::PermissionDenied);
    std::vector<std::string> ports;
    // The list follows the order the models were added, and the one whose open is refused is still
    // listed.
    for (const PresentDevice& device : ListPresentDevices(platform, UsbSettings{})) ports.push_back(device.portPath);
    // A device that may not be opened still shows where it is.
    EXPECT_EQ(ports, (std::vector<std::string>{"sim-0", "1-2.3", "1-4"}));
}

// Units of one kind share their USB ids: only their sockets tell whose instance is whose.
TEST(PresentDevices, UnitsOfOneKindTakeTheInstanceOfTheirOwnSocket) {
    // Both controllers have the same ids, so only their instance strings differ, and these must
    // not be empty.
    sim::InProcessPlatform platform;
    const auto first = platform.bus.plug(std::make_unique<sim::TouchController>(), "1-1");
    const auto second = platform.bus.plug(std::make_unique<sim::TouchController>(), "1-2");
    std::vector<std::string> instances;
    for (const PresentDevice& device : ListPresentDevices(platform, UsbSettings{}))
        instances.push_back(device.instance);
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_FALSE(instances[0].empty());
    EXPECT_FALSE(instances[1].empty());
    EXPECT_NE(instances[0], instances[1]);

    // Swapped between the sockets, each takes the other's place.
    platform.bus.unplug(first);
    platform.bus.unplug(second);
    // Each device is put back into the other's socket.
    platform.bus.replug(first, "1-2");
    platform.bus.replug(second, "1-1");
    std::map<std::string, std::string> bySocket;
    for (const PresentDevice& device : ListPresentDevices(platform, UsbSettings{}))
        bySocket[device.portPath] = device.instance;
    // The instance belongs to the socket and not to the device: the device now in "1-2" shows the
    // instance "1-2" had before.
    EXPECT_EQ(bySocket["1-2"], instances[0]);
    EXPECT_EQ(bySocket["1-1"], instances[1]);
}

// Builds a PresentDevice directly, without a bus. permissionDenied marks one that was found but
// could not be opened.
PresentDevice Device(std::string node, WatchState kind, std::string instance = {}, bool permissionDenied = false) {
    PresentDevice device;
    device.node = std::move(node);
    device.kind = kind;
    device.instance = std::move(instance);
    device.permissionDenied = permissionDenied;
    return device;
}

// The need's text is the phrase each failure text is built from, for example "no device in
// download mode".
const DeviceNeed kDownloadMode{[](const PresentDevice& device) { return device.InDownloadMode(); },
                               "in download mode"};

// wanted names devices by node or by instance. An empty list with all false asks for a single
// fitting device. problem, chosen nodes and text are what ChooseDevices should return.
struct ChoiceCase {
    const char* name;
    std::vector<PresentDevice> present;
    std::vector<std::string> wanted;
    bool all;
    ChoiceProblem problem;
    std::vector<std::string> chosen;
    std::string text;
};

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, ChoosesOrSaysWhy) {
    const ChoiceCase& c = GetParam();
    const DeviceChoice choice = ChooseDevices(c.present, c.wanted, c.all, kDownloadMode);
    EXPECT_EQ(choice.problem, c.problem);
    std::vector<std::string> chosen;
    // Devices are compared by node only, in the order chosen.
    for (const PresentDevice& device : choice.devices) chosen.push_back(device.node);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(choice.text, c.text);
}

// Only kDownload0 has an instance, which the case-insensitive naming case matches.
const auto kDownload0 = Device("/dev/hidraw0", WatchState::DownloadDevice, "USB\\VID_DF50&PID_0000\\A1");
const auto kDownload1 = Device("/dev/hidraw1", WatchState::DownloadDevice);
const auto kTouch = Device("/dev/hidraw2", WatchState::CapTouch);
// Its kind is NoDevice and it is marked as refused on open. Both the unnamed and the named locked
// cases report permission denied.
const auto kLocked = Device("/dev/hidraw3", WatchState::NoDevice, "", true);

// With no names given, a single fitting device is taken, even when a touch device sits beside it.
// Two fitting devices are refused unless all is set. If nothing fits, the text lists what is
// present. A named device must be present, openable and fitting, in that order of checks, and an
// instance name matches in any letter case.
INSTANTIATE_TEST_SUITE_P(
    Cases, Choice,
    ::testing::Values(
        ChoiceCase{"TheSingleFitting", {kTouch, kDownload0}, {}, false, ChoiceProblem::None, {"/dev/hidraw0"}, ""},
        ChoiceCase{"NothingPresent", {}, {}, false, ChoiceProblem::NoDevice, {}, "no device in download mode"},
        ChoiceCase{"NothingFitting", {kTouch}, {}, false, ChoiceProblem::NoDevice, {},
                   "no device in download mode; present: /dev/hidraw2 (cap-touch)"},
        ChoiceCase{"OnlyLocked", {kLocked}, {}, false, ChoiceProblem::PermissionDenied, {},
                   "no device in download mode could be opened: permission denied (is the udev rule installed?)"},
        ChoiceCase{"SeveralUnnamed", {kDownload0, kDownload1}, {}, false, ChoiceProblem::SeveralDevices, {},
                   "2 devices in download mode: /dev/hidraw0 /dev/hidraw1"},
        ChoiceCase{"EveryFittingWithAll", {kDownload0, kTouch, kDownload1}, {}, true, ChoiceProblem::None,
                   {"/dev/hidraw0", "/dev/hidraw1"}, ""},
        ChoiceCase{"NamedByNode", {kDownload0, kDownload1}, {"/dev/hidraw1"}, false, ChoiceProblem::None,
                   {"/dev/hidraw1"}, ""},
        ChoiceCase{"NamedByInstanceInAnyCase", {kDownload0, kDownload1}, {"usb\\vid_df50&pid_0000\\a1"}, false,
                   ChoiceProblem::None, {"/dev/hidraw0"}, ""},
        ChoiceCase{"NamedNotThere", {kDownload0}, {"/dev/hidraw9"}, false, ChoiceProblem::NotPresent, {},
                   "/dev/hidraw9: no such device"},
        ChoiceCase{"NamedLocked", {kLocked}, {"/dev/hidraw3"}, false, ChoiceProblem::PermissionDenied, {},
                   "/dev/hidraw3: permission denied (is the udev rule installed?)"},
        ChoiceCase{"NamedNotFitting", {kTouch}, {"/dev/hidraw2"}, false, ChoiceProblem::NotFitting, {},
                   "/dev/hidraw2 (cap-touch) is no device in download mode"}),
    [](const auto& info) { return std::string(info.param.name); });

// A node matches itself or one of its collections written as "#n". A longer node name that merely
// starts the same does not match, and an empty node matches nothing.
TEST(OneNode, BelongsToNodeTakesTheNodeAndItsCollections) {
    EXPECT_TRUE(BelongsToNode("/dev/hidraw3", "/dev/hidraw3"));
    EXPECT_TRUE(BelongsToNode("/dev/hidraw3#2", "/dev/hidraw3"));
    EXPECT_FALSE(BelongsToNode("/dev/hidraw31", "/dev/hidraw3"));
    EXPECT_FALSE(BelongsToNode("/dev/hidraw3", ""));
}

// The view is built over the second of two download devices. Only that node is listed, opening the
// other fails as NotFound, and only its own socket ("sim-1", the second default name) is reported.
TEST(OneNode, APlatformViewListsAndOpensItsNodeOnly) {
    sim::InProcessPlatform platform;
    platform.bus.add<sim::DownloadDevice>(0xDF50);
    platform.bus.add<sim::DownloadDevice>(0xDF51);
    const auto all = platform.hid().listInterfaces();
    ASSERT_TRUE(all && all->size() == 2);
    OneNodePlatform one(platform, all->at(1));
    EXPECT_EQ(one.hid().listInterfaces(), std::vector<std::string>{all->at(1)});
    platform::OpenFailure why{};
    EXPECT_EQ(one.hid().open(all->at(0), platform::HidAccess::ReadWrite, &why), nullptr);
    EXPECT_EQ(why, platform::OpenFailure::NotFound);
    EXPECT_NE(one.hid().open(all->at(1), platform::HidAccess::ReadWrite, &why), nullptr);
    // Its own node's socket is told, another's is not.
    EXPECT_EQ(one.hid().portPath(all->at(1)), "sim-1");
    EXPECT_EQ(one.hid().portPath(all->at(0)), "");
}

// A unit's node keeps its name when it moves: its run opens it only in the unit's socket.
TEST(OneNode, AUnitsNodeOpensOnlyInTheUnitsSocket) {
    sim::InProcessPlatform platform;
    const auto unit = platform.bus.plug(std::make_unique<sim::TouchController>(), "1-1");
    const std::string node = sim::PathOf(unit);
    // The third argument ties the view to socket "1-1" as well as to the node.
    OneNodePlatform one(platform, node, "1-1");
    EXPECT_NE(one.hid().open(node, platform::HidAccess::ReadWrite, nullptr), nullptr);

    platform.bus.unplug(unit);
    // The node keeps its path after the move, but its socket is now "1-5".
    platform.bus.replug(unit, "1-5");
    platform::OpenFailure why{};
    EXPECT_EQ(one.hid().open(node, platform::HidAccess::ReadWrite, &why), nullptr);
    EXPECT_EQ(why, platform::OpenFailure::NotFound);
    // A view without a socket still opens the moved node, so the refusal comes only from the
    // socket check.
    EXPECT_NE(OneNodePlatform(platform, node).hid().open(node, platform::HidAccess::ReadWrite, nullptr), nullptr);
}

// Each of the three targets runs on a thread other than the caller's. The outcomes come back in
// target order, while the done callbacks may come in any order, so they are compared as a set.
TEST(DeviceThreads, EachTargetOnAThreadOfItsOwnOutcomesInOrder) {
    const std::vector<int> targets{1, 2, 3};
    // The work and done lambdas run at the same time, so the shared set and vector are guarded.
    std::mutex guard;
    std::set<std::thread::id> threads;
    std::vector<int> done;
    const auto outcomes = RunOnEach<int, int>(
        targets,
        [&](const int& target) {
            std::lock_guard lock(guard);
            threads.insert(std::this_thread::get_id());
            return target * 10;
        },
        [&](const int& target, const int& outcome) {
            std::lock_guard lock(guard);
            EXPECT_EQ(outcome, target * 10);
            done.push_back(target);
        });
    EXPECT_EQ(outcomes, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(threads.size(), 3u);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
    EXPECT_EQ(std::set<int>(done.begin(), done.end()), (std::set<int>{1, 2, 3}));
}

// With one target, no thread is started: the work runs on the calling thread.
TEST(DeviceThreads, ASingleTargetRunsOnTheCallingThread) {
    std::thread::id ran;
    RunOnEach<int, int>(
        {7}, [&](const int&) { ran = std::this_thread::get_id(); return 0; }, [](const int&, const int&) {});
    EXPECT_EQ(ran, std::this_thread::get_id());
}

}  // namespace
}  // namespace orv::engine::station
