// Both programs' dialog logic against orvane-devsim as its own process, journalling
// into a station file: one entry per operation, with the result the operator met
// (success, refused, not answered, failed on unplug, cancelled) and what was shown.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <functional>
#include <string>
#include <vector>

#include "journal/journal_store.h"
#include "protocol/sha256.h"
#include "platform/linux/termios_port.h"
#include "platform/sim/sim_link.h"
#include "tests/journal/temp_folder.h"
#include "tests/support/devsim_process.h"
#include "ui/dialog/recording_view.h"
#include "link/reply_wait.h"
#include "engine/flash/flash_operations.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/device_watch.h"
#include "updater/shell/recording_updater_view.h"
#include "updater/shell/updater_dialog.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::journal {
namespace {

// The last entry of the journal, or an empty one.
Entry LastEntry(JournalStore& store) {
    // An empty filter reads every entry. A failed read or an empty journal gives a default Entry,
    // so the checks that follow fail instead of touching a missing value.
    const auto entries = store.Read({});
    return entries && !entries->empty() ? entries->back().entry : Entry{};
}

// One Utility operation: the devices devsim starts with, an optional fault, and the button to
// click. Button 0 clicks nothing, so the case checks the entry left by the dialog's opening
// connect. The rest gives the expected operation, result and message text.
struct UtilityCase {
    const char* name;
    std::vector<std::string> devices;
    const char* fault;  // a devsim command before the operation, or ""
    int button;
    std::optional<std::string> chosenFile;  // the log file chooser's answer
    const char* operation;
    Result result;
    const char* shown;  // part of the entry's message
};

class UtilityJournal : public ::testing::TestWithParam<UtilityCase> {};

TEST_P(UtilityJournal, EachOperationLeavesOneEntry) {
    // Every case starts its own journal, devsim process and dialog, so no entry carries over
    // between cases.
    const UtilityCase& c = GetParam();
    TempFolder folder;
    JournalStore store(folder.path / "journal.sqlite");
    testing::DevsimProcess devsim;
    ASSERT_TRUE(devsim.Start(c.devices));
    auto platform = platform::makeSimLinkPlatform(devsim.socketPath);
    ui::RecordingView view;
    utility::CRID_Edezove_DezereDlg dialog(view, *platform, utility::SystemCredentialSource(),
                                           {&store, {"Orvane Utility", kProgramVersion, "test-station"}, {}});
    // Opening the dialog connects and journals that connect, which is the entry the button-0 cases
    // check.
    dialog.OnInitDialog();
    view.SetChecked(utility::id::Debug, false);  // SET sends the strip settings, not the role
    dialog.OnClicked(utility::id::Debug);
    // *c.fault is false for "", so only a real command goes to devsim, and devsim's reply must
    // contain ok.
    if (*c.fault) {
        ASSERT_NE(devsim.Control(c.fault).find("ok"), std::string::npos);
    }
    // One chooser answer is queued whether or not the operation opens the chooser. nullopt plays a
    // cancelled chooser, and a file name is placed in the test's folder.
    view.chooserAnswers.push_back(c.chosenFile ? std::optional(folder.path.string() + "/" + *c.chosenFile)
                                               : std::nullopt);
    // Counting only after the Debug click keeps any entry it makes out of the one-per-operation
    // check.
    const auto before = store.Read({});
    ASSERT_TRUE(before);
    if (c.button) dialog.OnClicked(c.button);

    const auto after = store.Read({});
    ASSERT_TRUE(after);
    // ConnectAtStart clicks nothing, so the count stays the same and the last entry is still the
    // opening connect.
    ASSERT_EQ(after->size(), before->size() + (c.button ? 1 : 0)) << "one entry per operation";
    const Entry e = LastEntry(store);
    EXPECT_EQ(e.operation, c.operation);
    EXPECT_EQ(ResultText(e.result), ResultText(c.result)) << e.message;
    EXPECT_NE(e.message.find(c.shown), std::string::npos) << e.message;
    EXPECT_EQ(e.program, "Orvane Utility");
    EXPECT_EQ(e.station, "test-station");
    if (c.result == Result::Success) {
        EXPECT_GT(e.bytesMoved, 0u);
    }
    // Device identity is checked only when a device was present and no fault was injected. An led
    // device gives 126c:4352 and led-strip; any other gives 2965:5023 and cap-touch.
    if (!c.devices.empty() && std::string(c.fault).empty()) {
        EXPECT_FALSE(e.instanceId.empty());
        EXPECT_EQ(e.vendorProduct, c.devices.front() == "led" ? "126c:4352" : "2965:5023");
        EXPECT_EQ(e.deviceKind, c.devices.front() == "led" ? "led-strip" : "cap-touch");
    }
}

namespace uid = utility::id;

// The generator at the end turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Operations, UtilityJournal,
    ::testing::Values(
        UtilityCase{"ConnectAtStart", {"touch"}, "", 0, {}, operation::Connect, Result::Success, "Touch Controller connected"},
        UtilityCase{"ConnectNothing", {}, "", 0, {}, operation::Connect, Result::NoDevice, "No device detected"},
        UtilityCase{"ConnectButton", {"led"}, "", uid::Connect, {}, operation::Connect, Result::Success, "LED Controller"},
        UtilityCase{"Save", {"touch"}, "", uid::Save, {}, operation::ParameterSave, Result::Success, "Save Successed"},
        // Status 0 is no answer.
        UtilityCase{"SaveStatusZero", {"led"}, "status 0 0", uid::Save, {}, operation::ParameterSave,
                    Result::NotAnswered, ""},
        UtilityCase{"SaveNotAnswered", {"touch"}, "silent 0", uid::Save, {}, operation::ParameterSave,
                    Result::NotAnswered, ""},
        UtilityCase{"SaveUnplugged", {"touch"}, "unplug 0", uid::Save, {}, operation::ParameterSave, Result::Failed,
                    "Save Failed"},
        UtilityCase{"Default", {"touch"}, "", uid::Default, {}, operation::ParameterDefault, Result::Success,
                    "Save Successed"},
        UtilityCase{"Switch", {"touch"}, "", uid::PowerSwitch, {}, operation::ParameterSwitch, Result::Success,
                    "Switch Successed"},
        UtilityCase{"RecordRead", {"touch"}, "", uid::RecordRead, {}, operation::RecordRead, Result::Success,
                    "Read Success"},
        UtilityCase{"RecordReadNotAnswered", {"touch"}, "silent 0", uid::RecordRead, {}, operation::RecordRead,
                    Result::NotAnswered, "Read Failed"},
        UtilityCase{"RecordWrite", {"touch"}, "", uid::RecordWrite, {}, operation::RecordWrite, Result::Success,
                    "Record Success"},
        UtilityCase{"RecordFormat", {"led"}, "", uid::RecordFormat, {}, operation::RecordFormat, Result::Success,
                    "Format Success"},
        // The button's Connect finds nothing to run on.
        UtilityCase{"RecordFormatUnplugged", {"led"}, "unplug 0", uid::RecordFormat, {}, operation::RecordFormat,
                    Result::NoDevice, "Format Failed"},
        UtilityCase{"LogCapture", {"touch"}, "", uid::LogRecord, "device.RecLog", operation::LogCapture,
                    Result::Success, ":)"},
        UtilityCase{"LogCaptureCancelled", {"touch"}, "", uid::LogRecord, std::nullopt, operation::LogCapture,
                    Result::Cancelled, ""},
        UtilityCase{"LogClear", {"touch"}, "", uid::LogClear, {}, operation::LogClear, Result::Success, ":)"},
        UtilityCase{"LedSet", {"led"}, "", uid::Set, {}, operation::LedSet, Result::Success, ""},
        UtilityCase{"LedSetUnplugged", {"led"}, "unplug 0", uid::Set, {}, operation::LedSet, Result::Failed, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A journal under a plain file can't be written. Opening the dialog, Save and Connect each try to
// journal, yet the view shows the notice only once, as a warning naming plain-file, followed only
// by the Save box. The title still shows the device connected.
TEST(UtilityJournalNotice, UnwritableJournalIsToldOnceAndTheOperationsGoOn) {
    TempFolder folder;
    std::ofstream(folder.path / "plain-file") << "x";
    JournalStore store(folder.path / "plain-file" / "journal.sqlite");
    testing::DevsimProcess devsim;
    ASSERT_TRUE(devsim.Start({"touch"}));
    auto platform = platform::makeSimLinkPlatform(devsim.socketPath);
    ui::RecordingView view;
    utility::CRID_Edezove_DezereDlg dialog(view, *platform, utility::SystemCredentialSource(),
                                           {&store, {"Orvane Utility", kProgramVersion, "test-station"}, {}});
    dialog.OnInitDialog();
    dialog.OnClicked(utility::id::Save);
    dialog.OnClicked(utility::id::Connect);
    std::vector<std::string> captions;
    for (const auto& message : view.messages) captions.push_back(message.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{kJournalNoticeCaption, "Save Successed  :)"}));
    EXPECT_TRUE(view.messages.front().warning);
    EXPECT_NE(view.messages.front().text.find("plain-file"), std::string::npos) << view.messages.front().text;
    EXPECT_EQ(view.Title(), "Orvane Utility V220618 :)  Touch Controller connected");
}

// Boxes of the serial receive thread: none in these USB runs.
class NoThreadMessages : public MessageSink {
public:
    void Show(const RomMessage&) override {}
};

// Members are built in declaration order: the folder before the store inside it, and the platform,
// ports, thread sink and waiter before the FlashOperations that Open builds on them. Destruction
// runs the other way, so the dialog and operations go before what they use.
class FlashwickJournal : public ::testing::Test {
protected:
    // Each test must call Open first. It starts devsim with the given devices, fills the port and
    // baud lists before the dialog opens, and opens the dialog with the journal hooks and an ini
    // file in devsim's folder.
    void Open(const std::vector<std::string>& devices) {
        ASSERT_TRUE(devsim.Start(devices));
        platform = platform::makeSimLinkPlatform(devsim.socketPath);
        operations = std::make_unique<engine::flash::FlashOperations>(*platform, ports, threadMessages, waiter);
        view.SetComboItems(updater::id::Port, {"USB", "COM1"});
        view.SetComboItems(updater::id::Baudrate, {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
        dialog = std::make_unique<updater::CUSB_DOZ_ARDlg>(
            view, *platform, *operations, devsim.dir + "/rovaruzo.ini",
            StationHooks{&store, {"Flashwick", kProgramVersion, "test-station"}, {}});
        dialog->OnInitDialog();
    }
    // Watch ticks until the title says so.
    bool TickUntil(const std::string& part) {
        // At most 40 ticks 50 ms apart, about two seconds. The title is checked before each tick,
        // so a title that already matches returns true without ticking.
        for (int tick = 0; tick < 40; ++tick) {
            if (view.Title().find(part) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            dialog->OnTimer(updater::kWatchTimer);
        }
        return false;
    }
    std::vector<std::uint8_t> ChooseFirmware() {
        // Builds a 3000-byte image from i*7 cut to a byte; for example, byte 37 is 259 mod 256 =
        // 3. The image is written to app.rom, queued as the chooser's answer and picked with
        // Browse. It is returned so the entry's hash can be compared.
        std::vector<std::uint8_t> image(3000);
        for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
        const std::string file = folder.path.string() + "/app.rom";
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        view.recorded.chooserAnswers.push_back(file);
        dialog->OnClicked(updater::id::Browse);
        return image;
    }

    TempFolder folder;
    JournalStore store{folder.path / "journal.sqlite"};
    testing::DevsimProcess devsim;
    std::unique_ptr<platform::Platform> platform;
    platform::TermiosPorts ports;
    updater::RecordingUpdaterView view;
    NoThreadMessages threadMessages;
    ConditionReplyWaiter waiter;
    std::unique_ptr<engine::flash::FlashOperations> operations;
    std::unique_ptr<updater::CUSB_DOZ_ARDlg> dialog;
};

TEST_F(FlashwickJournal, EnterDownloadDownloadEraseAndDefault) {
    Open({"device"});
    // Connect journals an enter-download entry for the device, with no firmware.
    dialog->OnClicked(updater::id::Connect);
    Entry e = LastEntry(store);
    EXPECT_EQ(e.operation, operation::EnterDownload);
    EXPECT_EQ(e.result, Result::Success) << e.message;
    EXPECT_EQ(e.vendorProduct.substr(0, 4), "1aad");
    EXPECT_EQ(e.deviceKind, "device");
    EXPECT_FALSE(e.firmware);

    // The watch ticks run until the title reports the download device, which the download needs.
    ASSERT_TRUE(TickUntil("download device is connected")) << view.Title();
    const std::vector<std::uint8_t> image = ChooseFirmware();
    dialog->OnClicked(updater::id::Download);
    e = LastEntry(store);
    EXPECT_EQ(e.operation, operation::Download);
    EXPECT_EQ(e.result, Result::Success) << e.message;
    EXPECT_NE(e.message.find("Download completed"), std::string::npos);
    EXPECT_EQ(e.deviceKind, "download");
    EXPECT_EQ(e.vendorProduct, "df50:df50");
    // More bytes move than the image holds. The entry names the file without its folder and gives
    // the image's size and SHA-256.
    EXPECT_GT(e.bytesMoved, 3000u);
    ASSERT_TRUE(e.firmware);
    EXPECT_EQ(e.firmware->fileName, "app.rom");
    EXPECT_EQ(e.firmware->size, 3000u);
    EXPECT_EQ(e.firmware->sha256, Sha256Hex(image));
    const std::string downloaded = e.firmware->sha256;

    ASSERT_TRUE(TickUntil("download device is connected")) << view.Title();
    // Erase's entry carries the hash of the image just downloaded.
    dialog->OnClicked(updater::id::Erase);
    e = LastEntry(store);
    EXPECT_EQ(e.operation, operation::Erase);
    EXPECT_EQ(e.result, Result::Success) << e.message;
    ASSERT_TRUE(e.firmware);
    EXPECT_EQ(e.firmware->sha256, downloaded);

    dialog->OnClicked(updater::id::Default);
    e = LastEntry(store);
    EXPECT_EQ(e.operation, operation::Default);
    EXPECT_EQ(ResultText(e.result), ResultText(Result::Success)) << e.message;
    // Connect, Download, Erase and Default make four entries; the watch ticks and Browse add none.
    EXPECT_EQ(store.Read({})->size(), 4u);
}

TEST_F(FlashwickJournal, SilentAndUnpluggedDevicesAreJournalledAsSuch) {
    // Two devices: the first is made silent and the second unplugged, and one watch tick runs
    // before Default.
    Open({"device", "device"});
    ASSERT_NE(devsim.Control("silent 0").find("ok"), std::string::npos);
    ASSERT_NE(devsim.Control("unplug 1").find("ok"), std::string::npos);
    dialog->OnTimer(updater::kWatchTimer);
    dialog->OnClicked(updater::id::Default);
    Entry e = LastEntry(store);
    EXPECT_EQ(e.operation, operation::Default);
    EXPECT_EQ(ResultText(e.result), ResultText(Result::NotAnswered)) << e.message;
    // Default ends as not answered, and its message contains ":(".
    EXPECT_NE(e.message.find(":("), std::string::npos) << e.message;

    // Once the first device is unplugged too, Connect's enter-download is journalled as failed.
    ASSERT_NE(devsim.Control("unplug 0").find("ok"), std::string::npos);
    dialog->OnClicked(updater::id::Connect);
    e = LastEntry(store);
    EXPECT_EQ(e.operation, operation::EnterDownload);
    EXPECT_EQ(ResultText(e.result), ResultText(Result::Failed)) << e.message;
}

}  // namespace
}  // namespace orv::journal
