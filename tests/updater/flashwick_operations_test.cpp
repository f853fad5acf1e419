// Flashwick's four operations through the real dialog against the in-process bus:
// whole downloads compared with the virtual device's flash, Erase, Default, Connect
// with devices that restart into download mode, every step's failure text, busy, the
// progress bar, and a serial download over a pseudo-terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/termios_port.h"
#include "sim/devsim/serial_device.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/dfu_test_support.h"
#include "tests/updater/flashwick_fixture.h"
#include "tests/updater/recording_hid.h"
#include "tests/updater/rom_fixtures.h"
#include "protocol/rom_header.h"
#include "protocol/fallback_report.h"
#include "engine/flash/flash_operations.h"

namespace orv::updater::test {
namespace {

using namespace std::chrono_literals;
using orv::test::Bytes;
using orv::test::HeaderFile;
using orv::test::RawFile;

// Both the text of the success box and the text every successful Download and Erase test expects.
constexpr const char* kCompleted = "Download completed......";

// Keeps every position the progress bar is given, not only the last.
class ProgressView : public RecordingUpdaterView {
public:
    // Passes every call on to the base recorder and keeps a history only for the progress bar, so
    // a test can check the whole sequence of positions.
    void SetProgressPosition(int id, int position) override {
        RecordingUpdaterView::SetProgressPosition(id, position);
        if (id == id::Progress) positions.push_back(position);
        // Runs after the position is recorded, which lets a test act at a chosen point of a
        // transfer, for example by unplugging the device at position 10.
        if (onPosition) onPosition(position);
    }
    std::vector<int> positions;
    std::function<void(int)> onPosition;
};

// A download device that answers the n-th frame of one code (1-based) with another
// code, or not at all.
class FaultyDevice : public sim::DownloadDevice {
public:
    FaultyDevice(const sim::DownloadOptions& options, std::uint8_t code, int nth, std::optional<std::uint8_t> answer)
        : DownloadDevice(options), faultCode(code), faultAt(nth), faultAnswer(answer) {}

protected:
    // Byte 3 of a frame holds the command code. Because of &&, only frames with that code advance
    // the counter, and once the counter has passed faultAt the fault never fires again, so each
    // instance misbehaves at most once. An empty report means no reply at all.
    sim::Report Answer(std::span<const std::uint8_t, 64> frame) override {
        if (frame[3] == faultCode && ++seen == faultAt) return faultAnswer ? Reply(*faultAnswer) : sim::Report{};
        return DownloadDevice::Answer(frame);
    }

private:
    std::uint8_t faultCode;
    int faultAt;
    std::optional<std::uint8_t> faultAnswer;
    int seen = 0;
};

// appLength defaults to 0x1C800 unless a test passes a smaller limit, as the size tests do.
sim::DownloadOptions Options(std::uint16_t vendor, std::uint16_t version, std::uint32_t appLength = 0x1C800) {
    sim::DownloadOptions o;
    o.vendorId = vendor;
    o.protocolVersion = version;
    o.appLength = appLength;
    return o;
}

// A header file made for the given USB identity.
Bytes HeaderFor(std::size_t size, std::uint16_t vendor, std::uint16_t product) {
    // Writes the vendor and product ids into the header, then reseals it so the edited header
    // still passes its check.
    Bytes f = HeaderFile(size);
    orv::test::Put16(f, rom_offset::usbVid, vendor);
    orv::test::Put16(f, rom_offset::usbPid, product);
    orv::test::Seal(f);
    return f;
}

class OperationsTest : public ::testing::Test {
protected:
    // The same port and baud lists as the fixture, set before any test calls Start.
    OperationsTest() {
        view.SetComboItems(id::Port, kPortItems);
        view.SetComboItems(id::Baudrate, kBaudItems);
    }

    // Start-up and one watch tick.
    void Start() {
        dialog.OnInitDialog();
        Tick();
    }
    void Tick() {
        // The fake clock moves 500 ms before each timer call, so timed logic in the dialog sees
        // time pass between ticks.
        platform.fakeClock.advance(500ms);
        dialog.OnTimer(1);
    }
    std::string WriteFile(const std::string& name, const Bytes& bytes) {
        const auto path = (folder / name).string();
        // The ofstream is a temporary that is destroyed at the end of this statement, which
        // flushes and closes the file before the path is returned and read.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    void Browse(const Bytes& file) {
        // The chooser answer is queued before the click, because Browse reads it during OnClicked.
        view.recorded.chooserAnswers.push_back(WriteFile("firmware.rom", file));
        dialog.OnClicked(id::Browse);
    }
    // Chooses the file, lets the watch enable Download and forgets the load's boxes.
    void Choose(const Bytes& file) {
        // The tick is needed because Download stays disabled until the watch has seen both a file
        // and a device; the cleared messages keep the load's boxes out of later Texts checks.
        Browse(file);
        Tick();
        ClearMessages();
    }
    void Click(int control) { dialog.OnClicked(control); }
    void ClearMessages() {
        view.recorded.messages.clear();
        // Clears the progress history too, so positions count only from the next action.
        view.positions.clear();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& m : view.recorded.messages) texts.push_back(m.text);
        return texts;
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> captions;
        for (const auto& m : view.recorded.messages) captions.push_back(m.caption);
        return captions;
    }
    // The reports the program sent to a device since the last clearTrace.
    std::vector<sim::Report> SentTo(sim::DeviceId device) const {
        std::vector<sim::Report> sent;
        // Keeps only program-to-device entries for this one device, so replies and traffic to
        // other devices on the bus are ignored.
        for (const auto& entry : platform.bus.trace())
            if (entry.toDevice && entry.device == device) sent.push_back(entry.bytes);
        return sent;
    }
    bool OperationButtonsFree() const {
        // Requires all four controls enabled and the busy counter back at zero.
        for (int control : {id::Browse, id::Download, id::Erase, id::PathLine})
            if (!view.IsControlEnabled(control)) return false;
        return dialog.State().busy == 0;
    }

    orv::test::RecordingHidPlatform platform;
    platform::TermiosPorts ports;
    ProgressView view;
    orv::test::MessageLog threadMessages;
    ConditionReplyWaiter waiter;
    // temp is declared before folder, so the reference binds to a constructed path.
    orv::test::TempFolder temp{"flashwick-ops"};
    const std::filesystem::path& folder = temp.path;
    engine::flash::FlashOperations operations{platform, ports, threadMessages, waiter};
    // Declared last so that view, platform and operations exist before the dialog takes references
    // to them.
    CUSB_DOZ_ARDlg dialog{view, platform, operations};
};

TEST_F(OperationsTest, RawDownloadOnVersion0200MatchesTheFlashPackageByPackage) {
    auto& device = platform.bus.add<sim::DownloadDevice>(Options(0xDF53, 0x0200));
    const sim::DeviceId id = platform.bus.idOf(device);
    Start();
    const Bytes file = RawFile(5000);
    Choose(file);
    ASSERT_TRUE(view.IsControlEnabled(id::Download));
    // The watch's searches after row 4 left the link marked closed.
    platform.bus.clearTrace();

    Click(id::Download);

    // Exactly one box is expected: Choose cleared the load's messages.
    EXPECT_EQ(Texts(), std::vector<std::string>{kCompleted});
    EXPECT_EQ(Captions(), std::vector<std::string>{":)"});
    const TransferPlan& plan = *operations.Plan();
    // 5,000 bytes fill five 1,024-byte pages (5,120 bytes), and five pages of 19 packages give 95
    // packages.
    EXPECT_EQ(plan.pageLength, 1024u);
    EXPECT_EQ(plan.pageCount, 5);
    EXPECT_EQ(plan.packagesPerPage, 19);
    EXPECT_EQ(plan.totalPackages, 95);
    EXPECT_EQ(view.progressRanges[id::Progress], std::make_pair(0, 95));
    // One position per package, 1 to 95, then 0 when the bar is hidden.
    std::vector<int> expected(95);
    for (int i = 0; i < 95; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
    expected.push_back(0);  // reset when the bar is hidden at the end
    EXPECT_EQ(view.positions, expected);
    EXPECT_FALSE(view.IsControlVisible(id::Progress));
    EXPECT_TRUE(OperationButtonsFree());

    // Frames: 16, READY, start, 95 packages, stop, all with start byte 5.
    const auto sent = SentTo(id);
    // 1 + 1 + 1 + 95 + 1 = 99 frames.
    ASSERT_EQ(sent.size(), 99u);
    const std::vector<std::uint8_t> startParameters(sent[2].begin() + 4, sent[2].begin() + 16);
    EXPECT_EQ(startParameters, (std::vector<std::uint8_t>{0x88, 0x13, 0, 0, 0x00, 0x30, 0x00, 0x08, 0x00, 0xF8,
                                                          0x01, 0x08}));
    // The last page went out whole: its last 120 bytes are 0xFF, scrambled.
    const std::uint8_t scramble = sent[2][16];
    // Index 97 is the 95th package: three frames come before the first package at index 3, so the
    // last is at 3 + 94.
    const sim::Report& last = sent[97];
    EXPECT_EQ(last[6], 18);
    EXPECT_EQ(last[7], 34);
    // Padding is expected in the scrambled form, XORed with the byte taken from the start frame.
    EXPECT_EQ(last[8 + 33], static_cast<std::uint8_t>(0xFF ^ scramble));

    auto& flash = device.Flash();
    EXPECT_TRUE(std::equal(file.begin(), file.end(), flash.begin()));
    // The 120 bytes between the end of the file and the end of the fifth page read back as 0xFF.
    EXPECT_TRUE(std::all_of(flash.begin() + 5000, flash.begin() + 5120, [](auto b) { return b == 0xFF; }));
    EXPECT_TRUE(device.Stopped());
}

TEST_F(OperationsTest, HeaderDownloadKeepsBusyThroughTicksInItsBoxes) {
    auto& device = platform.bus.add<sim::DownloadDevice>(Options(0xDF50, 0x0288));
    Start();
    const Bytes file = HeaderFor(1024 + 3000, 0xDF50, 0xDF50);
    Choose(file);
    struct Seen {
        std::string text;
        bool download, erase;
        std::uint8_t busy;
    };
    std::vector<Seen> seen;
    // Runs while each box is open, so a tick happens inside the box, as it would with a live
    // timer, and the state at that moment is recorded.
    view.whileMessageOpen = [&] {
        Tick();
        seen.push_back({view.recorded.messages.back().text, view.IsControlEnabled(id::Download),
                        view.IsControlEnabled(id::Erase), dialog.State().busy});
    };

    Click(id::Download);

    // The load's information box, then the identity check in the READY step, then the end.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].text, "Check OK, please click \"OK\"...\r\n\r\n");
    EXPECT_EQ(seen[2].text, kCompleted);
    // Index 0, the load's box, is skipped; from the check box on, busy must stay 1 and both
    // buttons disabled.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].busy, 1) << seen[i].text;
        EXPECT_FALSE(seen[i].download) << seen[i].text;
        EXPECT_FALSE(seen[i].erase) << seen[i].text;
    }
    // The transfer went on after the tick inside the check box re-opened the link.
    EXPECT_TRUE(std::equal(file.begin() + 1024, file.end(), device.Flash().begin()));
    EXPECT_TRUE(OperationButtonsFree());
}

TEST_F(OperationsTest, EraseFillsTheLastImageAreaWithFF) {
    auto& device = platform.bus.add<sim::DownloadDevice>(Options(0xDF50, 0x0288));
    Start();
    Choose(RawFile(2000));
    Click(id::Download);
    // Confirms the Download wrote the file before Erase is tried.
    ASSERT_EQ(device.Flash()[0], RawFile(1)[0]);
    ClearMessages();

    Click(id::Erase);

    EXPECT_EQ(Texts(), std::vector<std::string>{kCompleted});
    // 2,000 bytes round up to two 1,024-byte pages, all 0xFF now.
    EXPECT_TRUE(std::all_of(device.Flash().begin(), device.Flash().begin() + 2048, [](auto b) { return b == 0xFF; }));
    // Erase leaves the loaded file's length unchanged.
    EXPECT_EQ(dialog.Rom().dataLength, 2000u);
}

// One failing step, seen from Download and from Erase.
struct StepFailure {
    const char* name;
    std::uint16_t version;
    std::uint8_t code;                  // the command the device mishandles
    int nth;                            // its n-th frame of that code
    std::optional<std::uint8_t> answer; // what it answers instead (none: silent)
    std::vector<std::string> download;  // the texts Download shows
    std::vector<std::string> erase;     // the texts Erase shows
    // For the package failure this is the count of packages before the failing one; for the stop
    // failure it is the full 3 × 19 = 57 of a 3,000-byte file.
    int progress;                       // the bar's last position
    // True where the failure comes after packages were sent, the two cases whose expected progress
    // is non-zero.
    bool eraseLeavesBarVisible;
};

class StepFailureTest : public OperationsTest, public ::testing::WithParamInterface<StepFailure> {};

TEST_P(StepFailureTest, ShowsTheStepsTextAndFreesTheButtons) {
    const StepFailure& c = GetParam();
    // A new FaultyDevice is plugged because each instance fires its fault only once.
    platform.bus.plug(std::make_unique<FaultyDevice>(Options(0xDF50, c.version), c.code, c.nth, c.answer));
    Start();
    Choose(RawFile(3000));
    Click(id::Download);
    EXPECT_EQ(Texts(), c.download);
    EXPECT_FALSE(view.IsControlVisible(id::Progress));
    EXPECT_TRUE(OperationButtonsFree());

    // The same device fails Erase at the same frame: the fault counts per code.
    platform.bus.unplug(0);
    // The first device has used up its fault, so Erase needs a fresh instance whose counter starts
    // again at zero.
    platform.bus.plug(std::make_unique<FaultyDevice>(Options(0xDF50, c.version), c.code, c.nth, c.answer));
    // The tick lets the watch find the replugged device before Erase is clicked.
    Tick();
    ClearMessages();
    Click(id::Erase);
    EXPECT_EQ(Texts(), c.erase);
    // Erase's expected texts and bar position can differ from Download's for the same failing
    // step; each case lists both.
    EXPECT_EQ(view.progressPositions[id::Progress], c.progress);
    EXPECT_EQ(view.IsControlVisible(id::Progress), c.eraseLeavesBarVisible);
    EXPECT_TRUE(OperationButtonsFree());
}

const std::string kTimeout = "Receive USB data timeout!!!";
INSTANTIATE_TEST_SUITE_P(
    Steps, StepFailureTest,
    ::testing::Values(
        StepFailure{"EnterAnsweredWrong", 0x0288, 16, 1, 0x91, {"The device can not enter download mode!!!"},
                    {"The device is failed to enter download mode!!!"}, 0, false},
        StepFailure{"ReadyUnanswered", 0x0288, 0, 1, std::nullopt, {kTimeout, "The device is not ready!!!"},
                    {kTimeout, "The device is not ready!!!"}, 0, false},
        StepFailure{"Version0300", 0x0300, 0xFF, 1, std::nullopt,
                    {"The device is not supported by the DFU protocol!!!\r\n \r\n Please use other DFU tools..."},
                    {"The device is not supported by the DFU protocol!!!\r\n \r\n Please use other DFU tools..."}, 0,
                    false},
        StepFailure{"StartAnsweredWrong", 0x0288, 1, 1, 0x80, {"The download command error!!!"},
                    {"The download command error!!!"}, 0, false},
        StepFailure{"SeventhPackage", 0x0288, 2, 7, 0x83, {"The data packet error!!!"}, {"The data package error!!!"},
                    6, true},
        StepFailure{"StopAnsweredWrong", 0x0288, 3, 1, 0x82, {"The stop command error......"},
                    {"The stop command error!!!"}, 57, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A transfer that fails on the HID link (no reply, or a write the device refuses)
// closes every handle the operation and the watch opened on the device.
struct LinkFailure {
    const char* name;
    std::uint8_t code;  // the command left unanswered (0xFF: none)
    int nth;
    bool refuseFirstWrite;
    std::string text;  // the step's own text, after any time-out box
};

class LinkFailureTest : public OperationsTest, public ::testing::WithParamInterface<LinkFailure> {};

TEST_P(LinkFailureTest, ClosesEveryHandle) {
    const LinkFailure& c = GetParam();
    // No answer is given here, so each case is a missing reply rather than a wrong one.
    const sim::DeviceId id =
        platform.bus.plug(std::make_unique<FaultyDevice>(Options(0xDF50, 0x0288), c.code, c.nth, std::nullopt));
    Start();
    Choose(RawFile(3000));
    // Refuses the next write to this device, so the very first frame fails before any reply is
    // awaited.
    if (c.refuseFirstWrite) platform.bus.failNext(id, sim::SendKind::Write, 1);
    Click(id::Download);
    ASSERT_FALSE(Texts().empty());
    EXPECT_EQ(Texts().back(), c.text);
    // A refused write shows only the step's text; a missing reply shows the time-out box first,
    // making two.
    EXPECT_EQ(Texts().size(), c.refuseFirstWrite ? 1u : 2u);  // the time-out box first
    const sim::HandleCount handles = platform.bus.handleCount(id);
    // Requiring at least one opened handle keeps the closed == opened check from passing with
    // nothing opened.
    EXPECT_GT(handles.opened, 0);
    EXPECT_EQ(handles.closed, handles.opened);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, LinkFailureTest,
    ::testing::Values(LinkFailure{"EnterWriteRefused", 0xFF, 1, true, "The device can not enter download mode!!!"},
                      LinkFailure{"EnterUnanswered", 16, 1, false, "The device can not enter download mode!!!"},
                      LinkFailure{"ReadyUnanswered", 0, 1, false, "The device is not ready!!!"},
                      LinkFailure{"StartUnanswered", 1, 1, false, "The download command error!!!"},
                      LinkFailure{"SeventhPackageUnanswered", 2, 7, false, "The data packet error!!!"},
                      LinkFailure{"StopUnanswered", 3, 1, false, "The stop command error......"}),
    [](const auto& info) { return std::string(info.param.name); });

// The time-outs Flashwick gives the HID backend, and the time a missing reply costs
// on the fake clock: 800 ms per write and read, 100 ms for the fallback report's write.
struct TimeoutCase {
    const char* name;
    std::function<void(sim::DeviceBus&)> plug;
    int control;
    std::vector<orv::test::HidTransfer> kinds;  // every distinct transfer, in first-seen order
    std::chrono::milliseconds spent;
};

class TimeoutTest : public OperationsTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutTest, ReachTheBackend) {
    const TimeoutCase& c = GetParam();
    c.plug(platform.bus);
    Start();
    Choose(RawFile(3000));
    platform.transfers.clear();
    // Only waits on the fake clock count, so a run where every reply arrives costs 0 ms and a
    // single missing reply costs one 800 ms read.
    const auto before = platform.fakeClock.now();
    Click(c.control);
    std::vector<orv::test::HidTransfer> kinds;
    // Collapses repeats, so kinds holds each distinct transfer once, in first-seen order.
    for (const auto& t : platform.transfers)
        if (std::find(kinds.begin(), kinds.end(), t) == kinds.end()) kinds.push_back(t);
    EXPECT_EQ(kinds, c.kinds);
    EXPECT_EQ(platform.fakeClock.now() - before, c.spent);
}

using platform::HidAccess;
const orv::test::HidTransfer kWrite800{HidAccess::ReadWrite, true, 800ms};
const orv::test::HidTransfer kRead800{HidAccess::Read, false, 800ms};
const orv::test::HidTransfer kWrite100{HidAccess::ReadWrite, true, 100ms};
INSTANTIATE_TEST_SUITE_P(
    Operations, TimeoutTest,
    ::testing::Values(
        TimeoutCase{"Download", [](sim::DeviceBus& bus) { bus.add<sim::DownloadDevice>(Options(0xDF50, 0x0288)); },
                    id::Download, {kWrite800, kRead800}, 0ms},
        TimeoutCase{"ReadyUnanswered",
                    [](sim::DeviceBus& bus) {
                        bus.plug(std::make_unique<FaultyDevice>(Options(0xDF50, 0x0288), 0, 1, std::nullopt));
                    },
                    id::Download, {kWrite800, kRead800}, 800ms},
        TimeoutCase{"ConnectDevice", [](sim::DeviceBus& bus) { bus.add<sim::NormalDevice>(); }, id::Connect,
                    {kWrite800, kRead800}, 0ms},
        TimeoutCase{"DefaultDevice", [](sim::DeviceBus& bus) { bus.add<sim::NormalDevice>(); }, id::Default,
                    {kWrite800, kRead800}, 0ms},
        TimeoutCase{"ConnectFallback", [](sim::DeviceBus& bus) { bus.add<sim::VesperDeck>(); }, id::Connect,
                    {kWrite100}, 0ms},
        TimeoutCase{"ConnectUnanswered",
                    [](sim::DeviceBus& bus) {
                        // A silent device takes every frame and answers none.
                        bus.setAnswerMode(bus.idOf(bus.add<sim::NormalDevice>()), sim::AnswerMode::Silent);
                    },
                    id::Connect, {kWrite800, kRead800}, 800ms}),
    [](const auto& info) { return std::string(info.param.name); });

// Each download-mode vendor id alone takes a download; its neighbours and 0xDF55 do not.
TEST_F(OperationsTest, EveryDownloadModeVendorIdTakesADownload) {
    // 0xDF55 is left out, and the loop below also tries the ids just outside the range: 0xDF4E,
    // 0xDF4F and 0xDF5A.
    const std::vector<std::uint16_t> downloadIds = {0xDF50, 0xDF51, 0xDF52, 0xDF53, 0xDF54,
                                                    0xDF56, 0xDF57, 0xDF58, 0xDF59};
    Start();
    // vendor is 16 bits, but 0xDF5A is far below 0xFFFF, so the increment cannot wrap and the loop
    // ends.
    for (std::uint16_t vendor = 0xDF4E; vendor <= 0xDF5A; ++vendor) {
        SCOPED_TRACE(testing::Message() << std::hex << vendor);
        const bool listed = std::find(downloadIds.begin(), downloadIds.end(), vendor) != downloadIds.end();
        // Each vendor gets its own device, unplugged again at the end of the pass, so one device
        // is on the bus at a time.
        const sim::DeviceId id = platform.bus.plug(std::make_unique<sim::DownloadDevice>(Options(vendor, 0x0200)));
        Choose(RawFile(500));
        Click(id::Download);
        EXPECT_EQ(Texts(), std::vector<std::string>{listed ? kCompleted : "Not found Device!!!"});
        // An unlisted vendor must receive no frame at all, not merely fail.
        EXPECT_EQ(SentTo(id).empty(), !listed);
        platform.bus.unplug(id);
        platform.bus.clearTrace();
        // The tick lets the watch see the unplug before the next pass chooses a file.
        Tick();
    }
}

TEST_F(OperationsTest, StopFailureCaptionsDiffer) {
    // Command 3 answered once with 0x82.
    platform.bus.plug(std::make_unique<FaultyDevice>(Options(0xDF50, 0x0288), 3, 1, 0x82));
    Start();
    Choose(RawFile(100));
    Click(id::Download);
    EXPECT_EQ(Captions(), std::vector<std::string>{":)"});
}

struct SizeCase {
    const char* name;
    std::uint16_t version;
    std::uint32_t appLength;
    std::size_t fileSize;
    const char* download;
    const char* erase;
};

class SizeTest : public OperationsTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeTest, RefusesAFileTheDeviceCannotHold) {
    const SizeCase& c = GetParam();
    platform.bus.add<sim::DownloadDevice>(Options(0xDF50, c.version, c.appLength));
    Start();
    Choose(RawFile(c.fileSize));
    Click(id::Download);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.download});
    // The refused file leaves a data length of zero, which is what Erase then checks.
    EXPECT_EQ(dialog.Rom().dataLength, 0u);
    ClearMessages();
    Click(id::Erase);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.erase});
    EXPECT_TRUE(OperationButtonsFree());
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SizeTest,
    ::testing::Values(SizeCase{"Version0288", 0x0288, 4096, 4097,
                               "Open file failed!!!\r\n \r\n Please select other firmware files...",
                               "The file size is not normal!!!\r\n \r\n Please open other files..."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OperationsTest, EraseAfterAVersion0200SizeFailureRefusesWithItsOwnText) {
    platform.bus.add<sim::DownloadDevice>(Options(0xDF50, 0x0288, 4096));
    Start();
    Choose(RawFile(4097));
    // The refused download leaves dataLength at zero, so Erase below has no file size to use.
    Click(id::Download);  // the size failure clears dataLength
    platform.bus.unplug(0);
    // A version 0x0200 device replaces the first one, and its Erase refusal has a different text
    // from the version 0x0288 one in SizeTest.
    platform.bus.add<sim::DownloadDevice>(Options(0xDF51, 0x0200));
    Tick();
    ClearMessages();
    Click(id::Erase);
    EXPECT_EQ(Texts(), std::vector<std::string>{"The file size is not correct!!!\r\n \r\n Please open other files..."});
}

TEST_F(OperationsTest, HeaderForAnotherVendorShowsOnlyTheMismatch) {
    auto& device = platform.bus.add<sim::DownloadDevice>(Options(0xDF50, 0x0288));
    Start();
    Choose(HeaderFor(1024 + 500, 0x1AAD, 0x000F));
    Click(id::Download);
    ASSERT_EQ(Texts().size(), 2u);  // the load's information, then the mismatch
    EXPECT_EQ(Texts()[1].rfind("The USB VID PID is not matched", 0), 0u);
    EXPECT_EQ(device.Flash()[0], 0xFF);
    EXPECT_TRUE(OperationButtonsFree());
}

TEST_F(OperationsTest, TwoDownloadDevicesAreRefusedWithoutAFrame) {
    platform.bus.add<sim::DownloadDevice>(Options(0xDF50, 0x0288));
    platform.bus.add<sim::DownloadDevice>(Options(0xDF51, 0x0288));
    Start();
    Browse(RawFile(100));
    // The watch has disabled Download with two download devices present; enabling it by hand
    // reaches the click handler's own check.
    view.EnableControl(id::Download, true);  // as if clicked before the watch disabled it
    ClearMessages();
    // The trace is cleared so an empty trace after the click proves no frame went to either
    // device.
    platform.bus.clearTrace();
    Click(id::Download);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Not found Device!!!"});
    EXPECT_FALSE(view.IsControlEnabled(id::Download));
    EXPECT_FALSE(view.IsControlEnabled(id::Erase));
    EXPECT_TRUE(platform.bus.trace().empty());
}

TEST_F(OperationsTest, UnplugMidDownloadFailsThenTheNextDownloadSucceeds) {
    auto& device = platform.bus.add<sim::DownloadDevice>(Options(0xDF50, 0x0288));
    Start();
    const Bytes file = RawFile(4000);
    Choose(file);
    view.onPosition = [&](int position) {
        // Unplugs device 0, the only download device here, once ten packages have been shown.
        if (position == 10) platform.bus.unplug(0);
    };
    Click(id::Download);
    EXPECT_EQ(Texts(), std::vector<std::string>{"The data packet error!!!"});
    EXPECT_TRUE(OperationButtonsFree());

    view.onPosition = nullptr;
    // The same device object comes back, so the second download must overwrite its flash from the
    // start.
    platform.bus.replug(0);
    Tick();
    ClearMessages();
    Click(id::Download);
    EXPECT_EQ(Texts(), std::vector<std::string>{kCompleted});
    EXPECT_TRUE(std::equal(file.begin(), file.end(), device.Flash().begin()));
}

TEST_F(OperationsTest, ADeviceAppearingMidTransferGetsNoFrame) {
    auto& device = platform.bus.add<sim::DownloadDevice>(Options(0xDF50, 0x0288));
    auto& other = platform.bus.add<sim::NormalDevice>();
    // The normal device starts unplugged and is replugged only inside the check box below.
    platform.bus.unplug(1);
    Start();
    const Bytes file = HeaderFor(1024 + 2000, 0xDF50, 0xDF50);
    Choose(file);
    // While the identity check's box is open the Device arrives; the tick leaves the
    // link on it, the last row that took a device.
    view.whileMessageOpen = [&] {
        // Acts only in a box captioned ":)" while busy is 1, the condition the identity check's
        // box is expected to meet.
        if (view.recorded.messages.back().caption != ":)" || dialog.State().busy != 1) return;
        platform.bus.replug(1);
        Tick();
    };
    Click(id::Download);
    // Nothing reached the device that arrived mid-transfer, and the transfer still completed on
    // the original device.
    EXPECT_TRUE(other.received().empty());
    EXPECT_TRUE(std::equal(file.begin() + 1024, file.end(), device.Flash().begin()));
}

TEST_F(OperationsTest, DefaultRestoresTheFactoryBlock) {
    auto& device = platform.bus.add<sim::NormalDevice>();
    // Makes the current block differ from the factory block, so the final equality shows Default
    // really wrote it.
    device.currentSettings.fill(0x11);
    Start();
    Click(id::Default);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Restore factory settings successfully :)"});
    EXPECT_EQ(Captions(), std::vector<std::string>{":)"});
    EXPECT_EQ(device.currentSettings, device.factorySettings);
}

TEST_F(OperationsTest, DefaultWithOnlyAVesperDeckSendsNothing) {
    auto& deck = platform.bus.add<sim::VesperDeck>();
    Start();
    Click(id::Default);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Load default setting failed!!!"});
    EXPECT_TRUE(deck.received().empty());
}

TEST_F(OperationsTest, AMixedCensusWritesToNoDevice) {
    auto& device = platform.bus.add<sim::NormalDevice>();
    auto& led = platform.bus.add<sim::LedController>();
    Start();
    // A normal device and an LED controller together make the census refuse, as the title shows.
    ASSERT_EQ(view.Title(), ":( Not support too many devices connected...");
    Click(id::Default);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Load default setting failed!!!"});
    EXPECT_TRUE(device.received().empty());
    EXPECT_TRUE(led.received().empty());
}

// Connect against one normal-mode device: what goes out, what is shown, and the
// device restarting into download mode at a later tick.
struct ConnectCase {
    const char* name;
    std::function<sim::DeviceId(sim::DeviceBus&)> plug;
    bool options;
    // Byte 0 differs by device kind: 5 for the normal device, 0x62 and 0x76 for the two
    // controllers, and the fallback report id for the announce cases.
    std::vector<std::uint8_t> firstBytes;  // byte 0 of each report sent, in order
    std::vector<std::uint8_t> codes;       // byte 3 of each report sent
    std::vector<std::string> texts;
    bool waitsASecond;
};

class ConnectTest : public OperationsTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectTest, PutsTheDeviceIntoDownloadMode) {
    const ConnectCase& c = GetParam();
    const sim::DeviceId id = c.plug(platform.bus);
    Start();
    if (c.options) {
        // Checking the box in the view is not enough; the click makes the dialog read it.
        view.SetChecked(id::Options, true);
        Click(id::Options);
    }
    // Cleared after the Options click, so only Connect's reports are counted.
    platform.bus.clearTrace();
    Click(id::Connect);

    std::vector<std::uint8_t> firstBytes, codes;
    for (const auto& report : SentTo(id)) {
        firstBytes.push_back(report[0]);
        codes.push_back(report[3]);
    }
    EXPECT_EQ(firstBytes, c.firstBytes);
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(Texts(), c.texts);
    const auto sleeps = platform.fakeClock.sleeps();
    // The 1,000 ms sleep is expected only for the LED and touch controllers.
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1000ms), c.waitsASecond ? 1 : 0);

    // The device restarts and comes back as a download device at a later tick.
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(dialog.State().census.downloadCount, 1);
    EXPECT_NE(view.Title().find("The download device is connected..."), std::string::npos);
}

const std::string kAnnounce =
    "The device is failed to enter download mode!!!\r\nIt will enter download mode after pressing yes!!!";
// Used as byte 0 in the expectations where the fallback report is sent, with 'V' as its byte 3.
constexpr std::uint8_t kId = kFallbackReportId;
INSTANTIATE_TEST_SUITE_P(
    Devices, ConnectTest,
    ::testing::Values(
        ConnectCase{"Device", [](sim::DeviceBus& bus) { return bus.idOf(bus.add<sim::NormalDevice>()); }, false,
                    {5}, {16}, {}, false},
        ConnectCase{"DeviceWithOptions",
                    [](sim::DeviceBus& bus) { return bus.idOf(bus.add<sim::NormalDevice>()); }, true, {5, 5, 5},
                    {108, 107, 16}, {}, false},
        ConnectCase{"LedStripController",
                    [](sim::DeviceBus& bus) { return bus.idOf(bus.add<sim::LedController>()); }, false, {0x62},
                    {16}, {}, true},
        ConnectCase{"CapTouchScreenWithOptions",
                    [](sim::DeviceBus& bus) { return bus.idOf(bus.add<sim::TouchController>()); }, true, {0x76},
                    {16}, {}, true},
        // No link applies to command 16 for these: the announcement, then the fallback report.
        ConnectCase{"DeviceUnder8342",
                    [](sim::DeviceBus& bus) { return bus.idOf(bus.add<sim::NormalDevice>(0x8342, 0x010A)); },
                    false, {kId}, {'V'}, {kAnnounce}, false},
        ConnectCase{"VesperDeck", [](sim::DeviceBus& bus) { return bus.idOf(bus.add<sim::VesperDeck>()); }, false,
                    {kId}, {'V'}, {kAnnounce}, false},
        // Command 16 cannot be written and the synchronous send is refused too: that
        // refusal is not used, so the fallback report still goes out, announced once.
        ConnectCase{"DeviceRefusingCommand16AndTheSynchronousSend",
                    [](sim::DeviceBus& bus) {
                        const auto id = bus.idOf(bus.add<sim::NormalDevice>());
                        bus.failNext(id, sim::SendKind::Write, 1);
                        bus.failNext(id, sim::SendKind::SetOutputReport, 1);
                        return id;
                    },
                    false, {kId}, {'V'}, {kAnnounce}, false},
        // A Device that restarts on 16 without answering: time-out and announcement;
        // by then it has left the bus, so the fallback finds no device to go to.
        ConnectCase{"SilentDevice",
                    [](sim::DeviceBus& bus) {
                        const auto id = bus.idOf(bus.add<sim::NormalDevice>());
                        bus.setAnswerMode(id, sim::AnswerMode::Silent);
                        return id;
                    },
                    false, {5}, {16}, {"Receive USB data timeout!!!", kAnnounce, kAnnounce}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OperationsTest, ConnectWithOptionsSetsSettingsBytes30And31) {
    auto& device = platform.bus.add<sim::NormalDevice>();
    const auto before = device.currentSettings;
    Start();
    view.SetChecked(id::Options, true);
    Click(id::Options);
    Click(id::Connect);
    auto expected = before;
    // Settings bytes 30 and 31 sit at indexes 26 and 27, four lower, in the device's settings
    // array.
    expected[30 - 4] = 0;
    expected[31 - 4] = 3;
    EXPECT_EQ(device.currentSettings, expected);
}

TEST_F(OperationsTest, SerialDownloadOverAPseudoTerminal) {
    sim::SerialFaults faults;
    // Unpaced serial output keeps the pseudo-terminal test fast.
    faults.pace = false;
    sim::SerialDevice port(std::make_unique<sim::DownloadDevice>(Options(0xDF50, 0x0288)), faults);
    std::string error;
    ASSERT_TRUE(port.Start(error)) << error;
    const std::string settings = WriteFile("rovaruzo.ini", {});
    // The settings file maps COM1 to the pseudo-terminal, and item 1 of the port list chosen below
    // is COM1.
    std::ofstream(settings) << "[COM_PORTS]\nCOM1=" << port.PortPath() << "\n";
    // Its own operations and dialog, because the settings path is a constructor argument and the
    // fixture's dialog was built with none.
    engine::flash::FlashOperations serialOperations{platform, ports, threadMessages, waiter};
    CUSB_DOZ_ARDlg serialDialog{view, platform, serialOperations, settings};
    serialDialog.OnInitDialog();
    const Bytes file = RawFile(3000);
    view.recorded.chooserAnswers.push_back(WriteFile("serial.rom", file));
    serialDialog.OnClicked(id::Browse);
    view.SetComboSelection(id::Port, 1);
    serialDialog.OnSelectionChanged(id::Port);
    ClearMessages();

    serialDialog.OnClicked(id::Download);

    EXPECT_EQ(Texts(), std::vector<std::string>{kCompleted});
    EXPECT_TRUE(serialOperations.SerialLinkRunning());
    // 3,000 bytes fill three pages of 19 packages, plus the reset to 0 when the bar is hidden: 58
    // positions.
    EXPECT_EQ(view.positions.size(), 3u * 19u + 1u);
    serialDialog.OnClicked(id::Exit);  // Cancel in COM mode stops the link
    EXPECT_FALSE(serialOperations.SerialLinkRunning());
    port.Stop();
    const auto& device = dynamic_cast<sim::DownloadDevice&>(port.Model());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), device.Flash().begin()));
    // The receive thread posted no message during the download or the stop.
    EXPECT_TRUE(threadMessages.Texts().empty());
}

// A typed path that names a FIFO or a device node: Download says so and ends at once,
// writing nothing; the window is free for the next click.
TEST_F(OperationsTest, DownloadOfAFileThatIsNotOrdinaryEndsWithAClearBox) {
    const sim::DeviceId id = platform.bus.idOf(platform.bus.add<sim::DownloadDevice>(Options(0xDF50, 0x0288)));
    const std::string fifo = (folder / "pipe.rom").string();
    // A FIFO in the temporary folder, readable and writable only by its owner.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Start();
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        view.SetControlText(id::PathLine, path);
        // The typed path reaches the dialog through the text-changed handler, and the tick lets
        // the watch enable Download for it.
        dialog.OnTextChanged(id::PathLine);
        Tick();
        ClearMessages();
        platform.bus.clearTrace();
        Click(id::Download);
        EXPECT_EQ(Texts(), std::vector<std::string>{"Cannot read the file \"" + path +
                                                    "\":\r\nIt is not an ordinary file."});
        // Nothing is sent to the download device for either path.
        EXPECT_TRUE(SentTo(id).empty());
        EXPECT_TRUE(OperationButtonsFree());
    }
}

// A serial adapter pulled and plugged back between two Downloads: the receive thread
// sees the port hang up, the link counts as stopped, and the next Download opens the
// port again without Cancel. The COM port is a path that is pointed at a new
// pseudo-terminal, as a re-plugged adapter comes back under its old name.
TEST_F(OperationsTest, SerialPortPulledAndPluggedBackNeedsNoCancel) {
    sim::SerialFaults faults;
    faults.pace = false;
    const auto plugIn = [&] {
        auto port = std::make_unique<sim::SerialDevice>(std::make_unique<sim::DownloadDevice>(Options(0xDF50, 0x0288)),
                                                        faults);
        std::string error;
        EXPECT_TRUE(port->Start(error)) << error;
        return port;
    };
    // The symlink stands in for the adapter's stable name; re-pointing it models an adapter
    // returning under its old name.
    const std::string adapter = (folder / "ttyCOM1").string();
    auto port = plugIn();
    std::filesystem::create_symlink(port->PortPath(), adapter);
    const std::string settings = WriteFile("rovaruzo.ini", {});
    std::ofstream(settings) << "[COM_PORTS]\nCOM1=" << adapter << "\n";
    engine::flash::FlashOperations serialOperations{platform, ports, threadMessages, waiter};
    CUSB_DOZ_ARDlg serialDialog{view, platform, serialOperations, settings};
    serialDialog.OnInitDialog();
    const Bytes file = RawFile(3000);
    view.recorded.chooserAnswers.push_back(WriteFile("serial.rom", file));
    serialDialog.OnClicked(id::Browse);
    view.SetComboSelection(id::Port, 1);
    serialDialog.OnSelectionChanged(id::Port);
    ClearMessages();
    serialDialog.OnClicked(id::Download);
    ASSERT_EQ(Texts(), std::vector<std::string>{kCompleted});
    ASSERT_TRUE(serialOperations.SerialLinkRunning());

    port.reset();  // pulled: the pseudo-terminal hangs up
    // Polls for up to about five seconds, stopping early as soon as the receive thread has noticed
    // the hang-up.
    for (int i = 0; i < 5000 && serialOperations.SerialLinkRunning(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_FALSE(serialOperations.SerialLinkRunning());
    port = plugIn();
    // The old link is removed first because std::filesystem::create_symlink fails when the target
    // name already exists.
    std::filesystem::remove(adapter);
    std::filesystem::create_symlink(port->PortPath(), adapter);

    ClearMessages();
    // No Cancel click comes between the two Downloads; the second one must reopen the port by
    // itself.
    serialDialog.OnClicked(id::Download);
    EXPECT_EQ(Texts(), std::vector<std::string>{kCompleted});
    EXPECT_TRUE(serialOperations.SerialLinkRunning());
    // Exit in COM mode stops the link before the port is stopped and its flash is read.
    serialDialog.OnClicked(id::Exit);
    port->Stop();
    const auto& device = dynamic_cast<sim::DownloadDevice&>(port->Model());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), device.Flash().begin()));
    // Prints the messages if any were posted, to show what the receive thread reported.
    EXPECT_TRUE(threadMessages.Texts().empty()) << testing::PrintToString(threadMessages.Texts());
}

}  // namespace
}  // namespace orv::updater::test
