// Orvane Utility's operations x their outcomes: in every row the window's boxes
// (the real dialog over a recording view), the engine's typed result, the journal's
// entry and orvane's exit code agree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "engine/utility/connect.h"
#include "engine/utility/event_log.h"
#include "engine/utility/parameters.h"
#include "engine/utility/production_record.h"
#include "protocol/log_pieces.h"
#include "access/credential_table.h"
#include "access/roles.h"
#include "tests/support/temp_folder.h"
#include "journal/entry.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "tests/journal/memory_journal.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::engine {
namespace {

namespace id = utility::id;
using ui::RecordedMessage;

// Each value is applied by Arrange to a device that is already plugged in, after the window or
// engine has connected.
enum class Outcome {
    Success,
    Refused,     // the record's length is one the working area cannot hold
    NoReply,     // the controller takes the frame and answers nothing
    StatusZero,  // it answers with status 0
    Unplugged,   // it is gone before the operation
};

// A touch controller that answers everything but the record's and the log's frames, so
// that the Connect before those buttons still reads its parameters.
class OwnFramesSilent : public sim::TouchController {
public:
    // Lets the normal model handle and reply first, so its state advances as usual, and only then
    // drops the replies; byte 3 is compared with the log command and every record code, so for
    // example a frame whose byte 3 is kLogCommand gets an empty reply list while a parameter read
    // still gets its answer.
    std::vector<sim::Report> onOutputReport(std::span<const std::uint8_t> report) override {
        auto replies = TouchController::onOutputReport(report);
        if (!silent) return replies;
        const auto& codes = sim::RecordStore::kCodes;
        const bool own = report[3] == utility::kLogCommand || std::find(codes.begin(), codes.end(), report[3]) != codes.end();
        return own ? std::vector<sim::Report>{} : replies;
    }
    bool silent = false;
};

// Runs after the Window or Engine constructor, so their start-up connect and read always meet a
// healthy device; Success leaves the model untouched.
void Arrange(sim::InProcessPlatform& platform, sim::DeviceId device, Outcome outcome, bool ownFrames) {
    switch (outcome) {
    case Outcome::Success: break;
    case Outcome::Refused:
        platform.bus.withModel(device, [](sim::DeviceModel& model) {
            static_cast<sim::CommandController&>(model).record.setLength(0);
        });
        break;
    case Outcome::NoReply:
        // Rows whose button connects first only silence the model's own frames, so that connect
        // still reads; every NoReply row uses a touch controller, so the model is an
        // OwnFramesSilent.
        if (ownFrames)
            platform.bus.withModel(device, [](sim::DeviceModel& model) { static_cast<OwnFramesSilent&>(model).silent = true; });
        else
            platform.bus.setAnswerMode(device, sim::AnswerMode::Silent);
        break;
    case Outcome::StatusZero:
        platform.bus.withModel(device, [](sim::DeviceModel& model) {
            static_cast<sim::CommandController&>(model).replyStatus = 0;
        });
        break;
    // The device is gone from the bus, so any later search or frame finds nothing.
    case Outcome::Unplugged: platform.bus.unplug(device); break;
    }
}

// Touch rows get the silenceable touch model and LED rows a plain LED controller.
std::unique_ptr<sim::DeviceModel> Model(bool touch) {
    if (touch) return std::make_unique<OwnFramesSilent>();
    return std::make_unique<sim::LedController>();
}

// The window: the dialog connected at start-up, journalling in memory.
struct Window {
    // Device is initialised after platform because platform is declared first; the chooser answer
    // is queued before OnInitDialog so that a later log capture saves into this test's folder.
    explicit Window(bool touch) : device(platform.bus.plug(Model(touch))) {
        view.chooserAnswers.push_back((folder.path / "window.RecLog").string());  // a log capture's file
        // Runs the start-up connect, whose boxes and journal entries are then cleared so that only
        // the button's own remain.
        dialog.OnInitDialog();
        view.messages.clear();
        memory.entries.clear();
    }
    test::TempFolder folder{"engine-log"};
    sim::InProcessPlatform platform;
    sim::DeviceId device;
    journal::test::MemoryJournal memory;
    ui::RecordingView view;
    // Declared last, so view, platform and memory exist when it is built; its station hooks
    // journal into memory.
    utility::CRID_Edezove_DezereDlg dialog{view, platform, utility::SystemCredentialSource(),
                                           journal::StationHooks{&memory, {"Orvane Utility", "1", "station"}, {}}};
};

// The engine alone, as orvane runs it: Connect's search, the read, then the operation.
class Notices : public Events {
public:
    // Keeps whole notices so the test can check each one; Ask answers no, so any question the
    // engine asks is declined, as orvane does.
    void Tell(const Notice& notice) override { told.push_back(notice); }
    void Progress(int, int) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
    std::vector<Notice> told;
};

struct Engine {
    // Dereferences the read's block, so the controller must answer here; Arrange therefore only
    // runs after construction. The notices from this start-up are cleared.
    explicit Engine(bool touch) : device(platform.bus.plug(Model(touch))) {
        Connect();
        block = *ReadParameters(controller, events).block;
        events.told.clear();
    }
    // Connect's search and its read, as the window's Connect runs them (its notices are
    // not the operation's); the read's result.
    Result Connect() {
        // Copies the found kind and both addresses into controller before any read, because
        // ReadParameters frames through them.
        const FoundController found = FindUtilityController(finder);
        controller.kind = found.kind;
        controller.frameAddress = found.frameAddress;
        controller.replyAddress = found.replyAddress;
        // Stays NoDevice at the "search" step when no controller was taken, so a missing device is
        // reported without any read.
        Result read{Verdict::NoDevice, "search", {}, 0, 0};
        if (found.taken) read = ReadParameters(controller, events).result;
        events.told.clear();
        return read;
    }
    // Connects again first, as the record buttons do, then passes the run's result through
    // AfterConnect together with the connect's. In Unplugged rows this path ends in NoDevice with
    // two notices.
    RecordResult Record(RecordOperation operation) {
        const Result connected = Connect();
        RecordRequest request;
        request.operation = operation;
        RecordResult run = RunRecord(controller, platform.clock(), request, events);
        run.result = AfterConnect(connected, run.result);
        return run;
    }
    // The path chooser always returns engine.RecLog in this folder, so the capture never waits on
    // a prompt; the log buffer starts zeroed.
    Result CaptureLog() {
        const Result connected = Connect();
        utility::LogBuffer log{};
        const std::string path = (folder.path / "engine.RecLog").string();
        return AfterConnect(
            connected,
            CaptureEventLog(controller, platform.files(), log, [&] { return std::optional(path); }, events).result);
    }
    test::TempFolder folder{"engine-log"};
    sim::InProcessPlatform platform;
    sim::DeviceId device;
    // Members are built in declaration order: platform, then device, link, finder, frames and
    // controller, each resting on the one before.
    HidLink link{platform.hid(), LinkFlavor::Utility};
    HidFinder finder{platform.hid(), link};
    utility::FramePort frames{link};
    utility::Controller controller{link, frames};
    Notices events;
    ParameterBlock block;
};

struct Operation {
    const char* name;
    int button;
    const char* journalled;
    // Drives the engine the way orvane does for this operation; the result is compared with the
    // window's journal entry.
    std::function<Result(Engine&)> run;
    bool ownFrames = false;  // its button connects first: only its own frames go unanswered
};

// Save, Default and Switch do not connect first; they run on the engine's start-up connect and the
// block it read.
const Operation kSave{"Save", id::Save, journal::operation::ParameterSave,
                      [](Engine& e) { return SaveParameters(e.controller, e.block, e.events); }};
const Operation kDefault{"Default", id::Default, journal::operation::ParameterDefault,
                         [](Engine& e) { return RestoreDefaultParameters(e.controller, e.block, e.events).result; }};
const Operation kSwitch{"Switch", id::PowerSwitch, journal::operation::ParameterSwitch,
                        [](Engine& e) { return SwitchTouchController(e.controller, e.events); }};

const Operation kRead{"Read", id::RecordRead, journal::operation::RecordRead,
                      [](Engine& e) { return e.Record(RecordOperation::Read).result; }, true};
const Operation kRecord{"Record", id::RecordWrite, journal::operation::RecordWrite,
                        [](Engine& e) { return e.Record(RecordOperation::Record).result; }, true};
const Operation kFormat{"Format", id::RecordFormat, journal::operation::RecordFormat,
                        [](Engine& e) { return e.Record(RecordOperation::Format).result; }, true};

// The log buttons connect first too.
const Operation kCapture{"Capture", id::LogRecord, journal::operation::LogCapture,
                         [](Engine& e) { return e.CaptureLog(); }, true};
const Operation kClear{"Clear", id::LogClear, journal::operation::LogClear, [](Engine& e) {
                           // Clear connects first like the other log button, and its result is
                           // then combined with the connect's.
                           const Result connected = e.Connect();
                           return AfterConnect(connected, ClearEventLog(e.controller, e.events));
                       }, true};

// Each message holds the box text, then its caption, then a warning flag; both strings must match
// the dialog's byte for byte, spacing and \r\n included.
const RecordedMessage kSaved{"Save Successed  :)", "Save Successed  :)"};
const RecordedMessage kSaveFailed{"Save Failed  :(  \r\nPlease Connect Device First~", "Save Failed  :("};
const RecordedMessage kConnectFirst{"Please Connect Device First~", "Operate Failed  :("};
const RecordedMessage kSwitched{"Switch Successed  :)", "Switch Successed  :)"};
const RecordedMessage kSwitchFailed{"Switch Failed  :(  \r\nPlease Connect Device First~", "Switch Failed  :("};
const RecordedMessage kReadDone{"Read Success  :)", "Read Success  :)"};
const RecordedMessage kReadFailed{"Read Failed  :(  \r\nPlease Retry~", "Read Failed  :("};
const RecordedMessage kRecordDone{"Record Success  :)", "Record Success  :)"};
const RecordedMessage kRecordFailed{"Record Failed  :(  \r\nPlease Retry~", "Record Failed  :("};
const RecordedMessage kFormatDone{"Format Success  :)", "Format Success  :)"};
const RecordedMessage kFormatFailed{"Format Failed  :(  \r\nPlease Retry~", "Format Failed  :("};
const RecordedMessage kLogDone{"Log Record Finshed  :) \r\nPlease Check The Log File On The Same Directory :)",
                                "Log Record Finshed  :)"};
const RecordedMessage kLogIncomplete{
    "Log Record Incomplete  :( \r\n76 of the 76 log pieces were not received;\r\nthe log file holds zeros or "
    "earlier bytes in their place.",
    "Log Record Incomplete  :(", true};
const RecordedMessage kClearDone{"Clear Log Successed  :)", "Clear Log Successed  :)"};
const RecordedMessage kClearFailed{"Clear Log Failed  :(  \r\nPlease Connect Device First~", "Clear Log  Failed  :("};
const RecordedMessage kNoController{"Sorry~\r\nCan Not Detect Target Device :( \r\nPlease Retry~", "Operate Failed!!"};

struct Row {
    const Operation* operation;
    bool touch;
    Outcome outcome;
    std::vector<RecordedMessage> boxes;
    Verdict verdict;
    cli::ExitCode exit;
};

std::string NameOf(const Row& row) {
    // Indexed by the enumerator's value, so this list must keep Outcome's order; for example,
    // kSave with a touch controller and NoReply (index 2) is named "SaveTouchNoReply".
    static const char* const kOutcomes[] = {"Success", "Refused", "NoReply", "StatusZero", "Unplugged"};
    return std::string(row.operation->name) + (row.touch ? "Touch" : "Led") + kOutcomes[static_cast<int>(row.outcome)];
}

void PrintTo(const Row& row, std::ostream* os) { *os << NameOf(row); }

class UtilityOperations : public ::testing::TestWithParam<Row> {};

// Each row runs twice on separate simulated buses: once through the real dialog over a recording
// view, once through the engine alone. Both runs must reach the same verdict.
TEST_P(UtilityOperations, BoxesResultJournalAndExitCodeAgree) {
    const Row& row = GetParam();

    Window window(row.touch);
    // Arranged only after the window's start-up connect, so the failure hits the button and not
    // the connect.
    Arrange(window.platform, window.device, row.outcome, row.operation->ownFrames);
    window.dialog.OnClicked(row.operation->button);
    EXPECT_EQ(window.view.messages, row.boxes);
    // Each click must journal exactly one entry, which makes front() the button's own entry.
    ASSERT_EQ(window.memory.entries.size(), 1u);
    const journal::Entry& entry = window.memory.entries.front();
    EXPECT_EQ(entry.operation, row.operation->journalled);
    EXPECT_EQ(journal::ResultText(entry.result), VerdictText(row.verdict));

    // A fresh platform and device, so the window's run cannot affect the engine's.
    Engine engine(row.touch);
    Arrange(engine.platform, engine.device, row.outcome, row.operation->ownFrames);
    const Result result = row.operation->run(engine);
    EXPECT_EQ(VerdictText(result.verdict), VerdictText(row.verdict));
    ASSERT_EQ(result.told.size(), row.boxes.size());
    for (std::size_t i = 0; i < row.boxes.size(); ++i) {
        EXPECT_EQ(result.told[i].text, row.boxes[i].text);
        EXPECT_EQ(result.told[i].caption, row.boxes[i].caption);
        EXPECT_EQ(result.told[i].face == Notice::Face::Warning, row.boxes[i].warning);
        EXPECT_EQ(engine.events.told[i].text, row.boxes[i].text);
    }
    // Maps the verdict to orvane's exit code, so for example NotAnswered must give Failed and
    // NoDevice must give NoDevice.
    EXPECT_EQ(cli::CodeOf(result.verdict), row.exit);
}

using V = Verdict;
using C = cli::ExitCode;
using O = Outcome;

INSTANTIATE_TEST_SUITE_P(
    Parameters, UtilityOperations,
    ::testing::Values(Row{&kSave, true, O::Success, {kSaved}, V::Success, C::Success},
                      Row{&kSave, false, O::Success, {kSaved}, V::Success, C::Success},
                      Row{&kSave, true, O::NoReply, {}, V::NotAnswered, C::Failed},
                      // Status 0 is no answer, not a refusal.
                      Row{&kSave, true, O::StatusZero, {}, V::NotAnswered, C::Failed},
                      Row{&kSave, false, O::StatusZero, {}, V::NotAnswered, C::Failed},
                      Row{&kSave, true, O::Unplugged, {kSaveFailed}, V::Failed, C::Failed},
                      Row{&kDefault, true, O::Success, {kSaved}, V::Success, C::Success},
                      Row{&kDefault, false, O::Success, {kSaved}, V::Success, C::Success},
                      // The unanswered defaults' read closes the link: the save cannot go out.
                      Row{&kDefault, true, O::NoReply, {kSaveFailed}, V::NotAnswered, C::Failed},
                      Row{&kDefault, true, O::StatusZero, {}, V::NotAnswered, C::Failed},
                      Row{&kDefault, false, O::Unplugged, {kConnectFirst, kSaveFailed}, V::Failed, C::Failed},
                      Row{&kSwitch, true, O::Success, {kSwitched}, V::Success, C::Success},
                      Row{&kSwitch, true, O::NoReply, {}, V::NotAnswered, C::Failed},
                      Row{&kSwitch, true, O::StatusZero, {}, V::NotAnswered, C::Failed},
                      Row{&kSwitch, true, O::Unplugged, {kSwitchFailed}, V::Failed, C::Failed},
                      // An LED controller has nothing to switch.
                      Row{&kSwitch, false, O::Success, {}, V::NoDevice, C::NoDevice}),
    [](const auto& info) { return NameOf(info.param); });

// Each record button connects first: a controller gone leaves no link for the run.
INSTANTIATE_TEST_SUITE_P(
    Record, UtilityOperations,
    ::testing::Values(Row{&kRead, true, O::Success, {kReadDone}, V::Success, C::Success},
                      Row{&kRead, false, O::Success, {kReadDone}, V::Success, C::Success},
                      Row{&kRead, true, O::Refused, {kReadFailed}, V::Refused, C::Failed},
                      Row{&kRead, true, O::NoReply, {kReadFailed}, V::NotAnswered, C::Failed},
                      Row{&kRead, true, O::StatusZero, {kReadFailed}, V::NotAnswered, C::Failed},
                      Row{&kRead, true, O::Unplugged, {kNoController, kReadFailed}, V::NoDevice, C::NoDevice},
                      Row{&kRecord, true, O::Success, {kRecordDone}, V::Success, C::Success},
                      Row{&kRecord, true, O::Refused, {kRecordFailed}, V::Refused, C::Failed},
                      Row{&kRecord, true, O::NoReply, {kRecordFailed}, V::NotAnswered, C::Failed},
                      Row{&kRecord, true, O::StatusZero, {kRecordFailed}, V::NotAnswered, C::Failed},
                      Row{&kRecord, true, O::Unplugged, {kNoController, kRecordFailed}, V::NoDevice, C::NoDevice},
                      Row{&kFormat, true, O::Success, {kFormatDone}, V::Success, C::Success},
                      Row{&kFormat, true, O::Refused, {kFormatFailed}, V::Refused, C::Failed},
                      Row{&kFormat, true, O::NoReply, {kFormatFailed}, V::NotAnswered, C::Failed},
                      Row{&kFormat, true, O::StatusZero, {kFormatFailed}, V::NotAnswered, C::Failed},
                      Row{&kFormat, true, O::Unplugged, {kNoController, kFormatFailed}, V::NoDevice, C::NoDevice}),
    [](const auto& info) { return NameOf(info.param); });

// A log capture writes its file even when pieces are missing, but never says it finished;
// a controller gone before the button leaves the last kind, so its frames fail.
INSTANTIATE_TEST_SUITE_P(
    Log, UtilityOperations,
    ::testing::Values(Row{&kCapture, true, O::Success, {kLogDone}, V::Success, C::Success},
                      Row{&kCapture, true, O::NoReply, {kLogIncomplete}, V::NotAnswered, C::Failed},
                      Row{&kCapture, true, O::StatusZero, {kLogIncomplete}, V::NotAnswered, C::Failed},
                      Row{&kCapture, true, O::Unplugged, {kLogIncomplete}, V::Failed, C::Failed},
                      // An LED controller keeps no log.
                      Row{&kCapture, false, O::Success, {}, V::NoDevice, C::NoDevice},
                      Row{&kClear, true, O::Success, {kClearDone}, V::Success, C::Success},
                      Row{&kClear, true, O::NoReply, {}, V::NotAnswered, C::Failed},
                      Row{&kClear, true, O::StatusZero, {}, V::NotAnswered, C::Failed},
                      Row{&kClear, true, O::Unplugged, {kClearFailed}, V::Failed, C::Failed},
                      Row{&kClear, false, O::Success, {}, V::NoDevice, C::NoDevice}),
    [](const auto& info) { return NameOf(info.param); });

// The Administrator's login formats the record without a box of its own; the journal
// has the format from its result, under the Administrator's name.
TEST(AdministratorsLogin, JournalsTheFormat) {
    test::TempFolder folder("orv-engine");
    // Writes a credential table with one Administrator entry and a password hashed at minimal
    // cost, which keeps the test fast.
    std::ofstream(folder.path / "credentials") << utility::FormatCredentialTable(
        {{{access::kAdministrator, std::nullopt, "admin",
           utility::HashPassword("admin-secret", utility::HashCost::Minimal)}}});
    // Sets the file's mode explicitly, so the credential source finds it with fixed permissions
    // and does not depend on the process umask.
    std::filesystem::permissions(folder.path / "credentials", std::filesystem::perms(0644));
    sim::InProcessPlatform platform;
    platform.bus.plug(std::make_unique<sim::TouchController>());
    journal::test::MemoryJournal memory;
    ui::RecordingView view;
    // The credential source reads from this folder, with the current effective user id passed
    // twice.
    utility::CRID_Edezove_DezereDlg dialog{view, platform, {folder.path, {}, ::geteuid(), ::geteuid()},
                                           journal::StationHooks{&memory, {"Orvane Utility", "1", "station"}, {}}};
    dialog.OnInitDialog();
    // Clears the start-up entries so that only the login's entries are searched below.
    memory.entries.clear();
    view.SetControlText(id::Staff, "admin");
    view.SetControlText(id::Password, "admin-secret");
    dialog.OnClicked(id::LoginIn);

    // Looks up the format entry rather than taking front(), because the login may journal other
    // entries besides it.
    const auto format = std::find_if(memory.entries.begin(), memory.entries.end(),
                                     [](const journal::Entry& e) { return e.operation == journal::operation::RecordFormat; });
    ASSERT_NE(format, memory.entries.end());
    EXPECT_EQ(format->result, Verdict::Success);
    EXPECT_EQ(format->operatorId, "admin");
    EXPECT_EQ(format->role, "Administrator");
    // The format must report that it moved bytes, not just a Success verdict.
    EXPECT_GT(format->bytesMoved, 0u);
}

}  // namespace
}  // namespace orv::engine
