// The "Log File" group on the objects a dialog uses, against the virtual controllers:
// what a capture sends and writes, what Clear reports, what a diagnosis writes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "tests/support/not_a_file.h"
#include "tests/utility/log_test_support.h"
#include "tests/utility/watched_platform.h"
#include "ui/dialog/recording_view.h"
#include "protocol/diagnose_format.h"
#include "utility/record/log_panel.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::ui {
// Declared in the ui namespace so that the test framework finds it through argument-dependent
// lookup and prints text, caption and the warning flag.
static void PrintTo(const RecordedMessage& m, std::ostream* os) {
    *os << "{\"" << m.text << "\", \"" << m.caption << "\"" << (m.warning ? ", warning" : "") << "}";
}
}  // namespace orv::ui

namespace orv::utility {
namespace {

using test::ReadBytes;
using test::ReadText;
using ui::FileChooser;
using ui::RecordedMessage;

// Box expected after a complete capture, spelled exactly as the panel shows it.
const RecordedMessage kRecordDone{
    "Log Record Finshed  :) \r\nPlease Check The Log File On The Same Directory :)", "Log Record Finshed  :)"};
// The failure box names the system's reason on a line of its own.
RecordedMessage CreateFailed(const std::string& reason) {
    // The reason is the system's error text, for example "No such file or directory".
    return {"Create file failed, please try to open the software with administrator privileges!\r\n" + reason,
            "Operation Failed :("};
}
// missing counts the unanswered pieces out of 76; the box carries the warning flag.
RecordedMessage Incomplete(int missing) {
    return {"Log Record Incomplete  :( \r\n" + std::to_string(missing) +
                " of the 76 log pieces were not received;\r\nthe log file holds zeros or earlier bytes in their place.",
            "Log Record Incomplete  :(", true};
}
const RecordedMessage kDiagnoseDone{
    "Log Record Diagnose Finshed  :) \r\nPlease Check The Log Diagnose File On The Same Directory :)",
    "Log Record Diagnose Finshed  :)"};
// Both the save chooser of a capture and the open chooser of a diagnosis use this filter.
constexpr const char* kFilter = "Valid Log File|*.RecLog;*.D+Log;*.QLNLog||";

// The record list the diagnosis must give for the controller's records, built here
// from the records themselves.
std::string ExpectedList(const std::vector<sim::LogRecord>& records) {
    // Rebuilds the record list format: "\r\nEP", the endpoint as one character, a space, the
    // payload length as four upper-case hex digits, ": ", then each payload byte as two hex digits
    // and a space. An endpoint 3 record with payload 11 22 gives "\r\nEP3 0002: 11 22 ".
    std::string out;
    char text[8];
    for (const sim::LogRecord& record : records) {
        std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(record.payload.size()));
        // '0' + endpoint gives one character even past 9, so endpoint 10 prints as ':', as in the
        // diagnosis format tests.
        out += std::string("\r\nEP") + static_cast<char>('0' + record.endpoint) + " " + text + ": ";
        // A record with no payload contributes its header only.
        if (record.payload.empty()) continue;
        for (std::uint8_t byte : record.payload) {
            std::snprintf(text, sizeof text, "%02X ", byte);
            out += text;
        }
    }
    return out;
}

// A LogPanel built on the dialog's link, state and files, but with its own DialogMembers; its two
// callbacks connect through the dialog and pull the dialog's data.
class LogPanelTest : public ::testing::Test {
protected:
    // Remembers the new device id, which Touch() and LogFrames() use afterwards.
    template <typename Model = sim::TouchController>
    Model& Plug() {
        device = platform.bus.plug(std::make_unique<Model>());
        return static_cast<Model&>(platform.bus.model(device));
    }
    // Valid only when the plugged model is a TouchController or derives from one.
    sim::TouchController& Touch() { return static_cast<sim::TouchController&>(platform.bus.model(device)); }
    // OnInitDialog runs against whatever is plugged at that moment; its boxes are cleared so tests
    // see only the panel's own boxes.
    void Start() {
        dialog.OnInitDialog();
        view.messages.clear();
    }
    // The answer is queued before CaptureDeviceLog asks the chooser; with no queued answer the
    // chooser counts as cancelled.
    std::string CaptureTo(const std::string& name) {
        const std::string path = folder.File(name);
        view.chooserAnswers.push_back(path);
        panel.CaptureDeviceLog();
        return path;
    }
    std::string Diagnose(const std::string& path) {
        view.chooserAnswers.push_back(path);
        panel.DiagnoseLog();
        return path;
    }
    // Keeps the received frames whose command byte, at index 3, is 0x0C, the log command.
    std::vector<sim::Report> LogFrames() {
        std::vector<sim::Report> frames;
        for (const sim::Report& frame : static_cast<sim::CommandController&>(platform.bus.model(device)).received())
            if (frame[3] == 0x0C) frames.push_back(frame);
        return frames;
    }

    test::ScratchFolder folder;
    test::WatchedPlatform platform;
    ui::RecordingView view;
    CRID_Edezove_DezereDlg dialog{view, platform};
    // The frame port shares the dialog's link with the panel.
    FramePort frames{dialog.Link()};
    DialogMembers members;
    LogPanel panel{view, dialog.Link(), frames, dialog.State(), members, platform.files(),
                   [this] { return dialog.Connect(); }, [this] { return dialog.UpdateData(true); }};
    sim::DeviceId device = -1;
};

TEST_F(LogPanelTest, FullCaptureWritesTheWholeLogInPiecesAndItsDiagnosisListsTheRecords) {
    Plug();
    Start();
    const std::string path = CaptureTo("full.RecLog");

    // 76 frames in all: block n / 19 (0 to 3) and piece n % 19 (0 to 18), each asking for 55 bytes
    // except the last piece of a block, which asks for 34, so 18 × 55 + 34 = 1024 bytes per block
    // and 4096 in all. Frame 20, for example, is block 1, piece 1, 55 bytes.
    const std::vector<sim::Report> sent = LogFrames();
    ASSERT_EQ(sent.size(), 76u);
    for (std::size_t n = 0; n < sent.size(); ++n) {
        const sim::Report& frame = sent[n];
        EXPECT_EQ(frame, sim::MakeCommandFrame(0x76, 0x0C,
                                               std::vector<std::uint8_t>{static_cast<std::uint8_t>(n / 19), 0,
                                                                         static_cast<std::uint8_t>(n % 19),
                                                                         static_cast<std::uint8_t>(n % 19 == 18 ? 34 : 55)}))
            << "frame " << n;
    }
    // One save chooser, with no default extension and no initial name.
    ASSERT_EQ(view.chooserRequests.size(), 1u);
    EXPECT_EQ(view.chooserRequests[0].form, FileChooser::Form::Save);
    EXPECT_EQ(view.chooserRequests[0].filter, kFilter);
    EXPECT_EQ(view.chooserRequests[0].defaultExtension, "");
    EXPECT_EQ(view.chooserRequests[0].initialName, "");
    EXPECT_EQ(view.messages, std::vector<RecordedMessage>{kRecordDone});
    // The chosen path is shown in the LogPath control and copied into the panel's members.
    EXPECT_EQ(view.ControlText(id::LogPath), path);
    EXPECT_EQ(members.logPath, path);

    const test::Bytes file = ReadBytes(path);
    // 4175 bytes: the 4096 log bytes followed by the 79-byte trailer; decoding must give back the
    // controller's event log.
    ASSERT_EQ(file.size(), 4175u);
    EXPECT_EQ(DecodeLogFile(file), Touch().eventLog);

    // The diagnosis writes the record list to path + ".Diagnose" and the hex dump to path +
    // ".TXT".
    Diagnose(path);
    EXPECT_EQ(ReadText(path + ".Diagnose"), ExpectedList(sim::TouchController::SampleLogRecords()));
    EXPECT_EQ(ReadText(path + ".TXT"), FormatHexDump(Touch().eventLog));
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{kRecordDone, kDiagnoseDone}));
}

TEST_F(LogPanelTest, PiecesThatDoNotArriveKeepTheirEarlierBytes) {
    sim::TouchController& model = Plug();
    Start();
    // Only blocks 0 and 1 are answered, so 2 × 19 = 38 pieces are missing.
    model.logBlocksAnswered = 2;
    const test::Bytes silentFirst = ReadBytes(CaptureTo("first.D+Log"));
    const LogBuffer first = model.eventLog;
    EXPECT_EQ(view.messages, std::vector<RecordedMessage>{Incomplete(38)});

    // Blocks 2 and 3 never arrived: zeros.
    LogBuffer expected{};
    // The panel's buffer started empty, so everything after the first 2048 bytes is zero.
    std::copy_n(first.begin(), 2048, expected.begin());
    EXPECT_EQ(DecodeLogFile(silentFirst), expected);

    // A full capture, then a new log of which only blocks 0 and 1 arrive.
    model.logBlocksAnswered = 4;
    // Connect is called before each further capture, so each one starts on a fresh link.
    dialog.Connect();
    CaptureTo("second.QLNLog");
    // Every byte of the log is changed, so the new log can be told apart from the bytes already
    // captured.
    for (std::uint8_t& byte : model.eventLog) byte = static_cast<std::uint8_t>(byte + 1);
    model.logBlocksAnswered = 2;
    dialog.Connect();
    const test::Bytes mixed = ReadBytes(CaptureTo("third.RecLog"));
    ASSERT_EQ(mixed.size(), 4175u);
    // The third file mixes the new blocks 0 and 1 with blocks 2 and 3 kept from the second, full
    // capture, which read the same log as the first.
    std::copy_n(model.eventLog.begin(), 2048, expected.begin());
    std::copy_n(first.begin() + 2048, 2048, expected.begin() + 2048);
    EXPECT_EQ(DecodeLogFile(mixed), expected);
}

// Ways the controller fails, applied after start-up.
enum class Fault { Silent, Late, SilentAfterBlock1, UnpluggedAtBlock2, Refusing };

struct MissingCase {
    const char* name;
    Fault fault;  // from after start-up
    int missing;
    // The number of leading 1024-byte blocks expected in the file; the rest must be zero.
    int blocksKept;  // leading blocks that arrive
};

class MissingPiecesTest : public LogPanelTest, public ::testing::WithParamInterface<MissingCase> {
protected:
    void Inject(Fault fault) {
        switch (fault) {
        case Fault::Silent: platform.bus.setAnswerMode(device, sim::AnswerMode::Silent); break;
        // 1500 ms lies past the 1000 ms status wait, so every reply comes too late.
        case Fault::Late: platform.bus.setAnswerMode(device, sim::AnswerMode::Late, std::chrono::milliseconds(1500)); break;
        case Fault::SilentAfterBlock1: Touch().logBlocksAnswered = 2; break;
        case Fault::UnpluggedAtBlock2:
            // Unplugs the device just before the frame for block 2, piece 0 goes out, so blocks 0
            // and 1 arrive and the remaining 38 pieces do not.
            platform.watched.beforeWrite = [this](std::span<const std::uint8_t> frame) {
                if (frame[3] == 0x0C && frame[4] == 2 && frame[6] == 0) platform.bus.unplug(device);
            };
            break;
        // A status of 0 refuses every piece, so all 76 are missing.
        case Fault::Refusing: Touch().replyStatus = 0; break;
        }
    }
};

// The file is written whatever arrived; the box says how much did not, never that the
// record is finished.
TEST_P(MissingPiecesTest, WritesTheFileAndWarnsWithTheMissingCount) {
    const MissingCase& c = GetParam();
    Plug();
    Start();
    Inject(c.fault);
    const test::Bytes file = ReadBytes(CaptureTo("partial.RecLog"));

    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back(), Incomplete(c.missing));
    ASSERT_EQ(file.size(), 4175u);
    LogBuffer expected{};
    // Only the blocks that arrived come from the device; the rest stay at zero.
    std::copy_n(Touch().eventLog.begin(), c.blocksKept * 1024, expected.begin());
    EXPECT_EQ(DecodeLogFile(file), expected);
}

INSTANTIATE_TEST_SUITE_P(Faults, MissingPiecesTest,
                         ::testing::Values(MissingCase{"SilentFromTheStart", Fault::Silent, 76, 0},
                                           MissingCase{"LateBeyondTheStatusWait", Fault::Late, 76, 0},
                                           MissingCase{"SilentAfterBlock1", Fault::SilentAfterBlock1, 38, 2},
                                           MissingCase{"UnpluggedAtBlock2", Fault::UnpluggedAtBlock2, 38, 2},
                                           MissingCase{"Refusing", Fault::Refusing, 76, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A 10000-byte file with set permissions is already there. It must end up exactly 4175 bytes long,
// with its permissions unchanged and no other file left in the folder.
TEST_F(LogPanelTest, ExistingFileIsReplacedWhole) {
    Plug();
    Start();
    const std::string path = folder.File("old.RecLog");
    test::WriteBytes(path, std::string(10000, 'x'));
    using std::filesystem::perms;
    std::filesystem::permissions(path, perms::owner_read | perms::owner_write | perms::group_read);
    CaptureTo("old.RecLog");
    EXPECT_EQ(ReadBytes(path).size(), 4175u);
    EXPECT_EQ(std::filesystem::status(path).permissions(), perms::owner_read | perms::owner_write | perms::group_read);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1) << "no file left beside it";
}

// A cancelled chooser: a warning box, and both the control and the member show the prompt text.
// The folder stays empty even though the capture ran.
TEST_F(LogPanelTest, CancelledSaveKeepsTheCaptureAndWritesNothing) {
    Plug();
    Start();
    panel.CaptureDeviceLog();  // no answer queued: the chooser is cancelled
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{{"Please save as valid path!!!", "Warning :(", true}}));
    EXPECT_EQ(view.ControlText(id::LogPath), "Please save as valid path......");
    EXPECT_EQ(members.logPath, "Please save as valid path......");
    EXPECT_EQ(panel.logBuffer[0], 0xAA);  // the start marker as the controller delivers it
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

// The parent folder does not exist; the box gives the system's reason and the path is still shown.
TEST_F(LogPanelTest, UncreatableLogFileIsReported) {
    Plug();
    Start();
    const std::string path = CaptureTo("missing-folder/log.RecLog");
    EXPECT_EQ(view.messages, std::vector<RecordedMessage>{CreateFailed("No such file or directory")});
    EXPECT_EQ(view.ControlText(id::LogPath), path);
}

// Files whose every replacement fails the way the platform reports it.
class RefusingFiles : public sim::FakeFiles {
public:
    // Records every path it is asked to replace and fails each time with a fixed reason.
    platform::FileWrite replaceFile(const std::string& path, std::span<const std::uint8_t>) override {
        asked.push_back(path);
        return {platform::FileWrite::Outcome::Failed, "No space left on device"};
    }
    std::vector<std::string> asked;
};

TEST_F(LogPanelTest, FailedWriteNamesTheSystemsReasonInsteadOfTheSuccessBox) {
    Plug();
    Start();
    RefusingFiles files;
    // A second panel, identical except for the files it writes through.
    LogPanel refused{view, dialog.Link(), frames, dialog.State(), members, files, [this] { return dialog.Connect(); },
                     [this] { return dialog.UpdateData(true); }};
    const std::string path = folder.File("full-disk.RecLog");
    view.chooserAnswers.push_back(path);
    refused.CaptureDeviceLog();
    // Exactly one write is attempted, for the chosen path.
    EXPECT_EQ(files.asked, std::vector<std::string>{path});
    EXPECT_EQ(view.messages, std::vector<RecordedMessage>{CreateFailed("No space left on device")});
}

// On the real file system: an old log file stays as it was, byte for byte, when its
// replacement cannot be written whole, and nothing is left beside it.
class KeptLogFileTest : public LogPanelTest {
protected:
    // Each test starts with the device plugged, the dialog started, and a 6000-byte file of 0x5A
    // at the name the capture will use.
    void SetUp() override {
        Plug();
        Start();
        old = test::Bytes(6000, 0x5A);
        test::WriteBytes(folder.File("kept.RecLog"), old);
    }
    // The old file must keep every byte, and it must be the only entry in the folder.
    void ExpectOnlyTheOldFile() {
        EXPECT_EQ(ReadBytes(folder.File("kept.RecLog")), old);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"kept.RecLog"});
    }
    test::Bytes old;
};

TEST_F(KeptLogFileTest, WriteFailingMidwayLeavesTheOldFile) {
    // A file size limit below the log file's size makes the write stop part way.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ makes writing past the limit fail with an error instead of the default
    // action, which ends the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // The 1000-byte limit is well below the 4175 bytes of a log file.
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    CaptureTo("kept.RecLog");
    ::setrlimit(RLIMIT_FSIZE, &before);
    // The limit and the handler are restored before the checks, so a failed expectation cannot
    // leave them in force.
    std::signal(SIGXFSZ, previousHandler);

    // "File too large" is the system's text for writing past the file size limit.
    EXPECT_EQ(view.messages, std::vector<RecordedMessage>{CreateFailed("File too large")});
    ExpectOnlyTheOldFile();
}

TEST_F(KeptLogFileTest, SomethingElseAtTheNameIsRefusedNamedAndLeft) {
    // Only a regular file is replaced: a folder or a FIFO at the name is kept, with
    // nothing beside it.
    const std::string path = folder.File("kept.RecLog");
    for (const auto& c : orv::testing::kFolderAndFifo) {
        SCOPED_TRACE(c.kind);
        view.messages.clear();
        // Removes whatever the previous pass left at the name before making this pass's folder or
        // FIFO.
        std::filesystem::remove_all(path);
        ASSERT_EQ(c.make(path.c_str()), 0);
        CaptureTo("kept.RecLog");
        EXPECT_EQ(view.messages,
                  std::vector<RecordedMessage>{CreateFailed(path + " is " + c.kind + ", not a regular file")});
        // symlink_status looks at the object at the name itself, which must still be of the kind
        // that was made.
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), c.type);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);
    }
}

// Against an LED controller, capture and clear do nothing at all: no chooser, no box, no log frame
// and no file.
TEST_F(LogPanelTest, LedControllerGetsNoLogTraffic) {
    Plug<sim::LedController>();
    Start();
    view.chooserAnswers.push_back(folder.File("led.RecLog"));
    panel.CaptureDeviceLog();
    panel.ClearDeviceLog();
    EXPECT_TRUE(view.chooserRequests.empty());
    EXPECT_TRUE(view.messages.empty());
    EXPECT_TRUE(LogFrames().empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

// Clear sends the log command with four 0xFF arguments; the model counts one clear, zeroes its
// log, and the panel shows the success box.
TEST_F(LogPanelTest, ClearErasesTheLogAndSaysSo) {
    sim::TouchController& model = Plug();
    Start();
    panel.ClearDeviceLog();
    EXPECT_EQ(LogFrames().back(), sim::MakeCommandFrame(0x76, 0x0C, std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(model.logClears, 1);
    EXPECT_EQ(model.eventLog, LogBuffer{});
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{{"Clear Log Successed  :)", "Clear Log Successed  :)"}}));
}

// A controller that takes the log commands without ever answering them.
class UnansweredLog : public sim::TouchController {
public:
    UnansweredLog() {
        // The log command gets an empty list of reports, so the controller never answers it.
        on(0x0C, [](auto) { return std::vector<sim::Report>{}; });
    }
};

// A refused clear counts no clear and shows no box; an unanswered one sends its single frame and
// also shows no box.
TEST_F(LogPanelTest, ClearRefusedOrUnansweredShowsNothing) {
    sim::TouchController& model = Plug();
    Start();
    model.replyStatus = 0;
    panel.ClearDeviceLog();
    EXPECT_EQ(model.logClears, 0);
    EXPECT_TRUE(view.messages.empty());

    // The refusing device is unplugged, and Plug then records the id of the new one.
    platform.bus.unplug(device);
    Plug<UnansweredLog>();
    panel.ClearDeviceLog();
    EXPECT_EQ(LogFrames().size(), 1u);
    EXPECT_TRUE(view.messages.empty());
}

// With nothing plugged, Clear shows a box asking for a device to be connected.
TEST_F(LogPanelTest, ClearWithoutDeviceAsksForOne) {
    Start();
    panel.ClearDeviceLog();
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{
                                 {"Clear Log Failed  :(  \r\nPlease Connect Device First~", "Clear Log  Failed  :("}}));
}

class DiagnoseTest : public LogPanelTest {
protected:
    void SetUp() override { Start(); }  // no device: a diagnosis needs none
    // One record, endpoint 3 with the two payload bytes 11 22, between start and end markers.
    const LogBuffer example = test::LogWith({{0, {0x55, 0xAA, 0x03, 0x02, 0x00, 0x11, 0x22, 0x55, 0xAA}}});
};

// Two runs: each replaces both outputs (the 20000-byte .TXT from an earlier run included) rather
// than appending to them, and never touches the log file. The chooser is an Open chooser.
TEST_F(DiagnoseTest, WritesBothTextsBesideTheLogAndLeavesTheLogAlone) {
    const std::string path = folder.File("example.RecLog");
    const LogFileBytes file = test::FileOf(example);
    test::WriteBytes(path, file);
    test::WriteBytes(path + ".TXT", std::string(20000, 'x'));  // an earlier run's output is replaced
    for (int run = 0; run < 2; ++run) {
        Diagnose(path);
        EXPECT_EQ(ReadText(path + ".Diagnose"), "\r\nEP3 0002: 11 22 ");
        EXPECT_EQ(ReadText(path + ".TXT"), FormatHexDump(example));
        EXPECT_EQ(ReadBytes(path), test::Bytes(file.begin(), file.end()));
    }
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{kDiagnoseDone, kDiagnoseDone}));
    EXPECT_EQ(view.chooserRequests.at(0).form, FileChooser::Form::Open);
    EXPECT_EQ(view.chooserRequests.at(0).filter, kFilter);
    EXPECT_EQ(view.ControlText(id::LogPath), path);
}

// Only the first 3000 file bytes exist, and the log is decoded from them as zero-filled.
TEST_F(DiagnoseTest, ShortFileIsReadAsZeroFilled) {
    const std::string path = folder.File("short.RecLog");
    const LogFileBytes file = test::FileOf(example);
    test::WriteBytes(path, std::vector<std::uint8_t>(file.begin(), file.begin() + 3000));
    Diagnose(path);
    EXPECT_EQ(ReadText(path + ".TXT"), FormatHexDump(DecodeLogFile(std::span(file).first(3000))));
    EXPECT_EQ(view.messages, std::vector<RecordedMessage>{kDiagnoseDone});
}

TEST_F(DiagnoseTest, CancelledChooserWarns) {
    panel.DiagnoseLog();
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{{"Please load valid file!!!", "Warning :(", true}}));
    EXPECT_EQ(view.ControlText(id::LogPath), "Please load valid file......");
    EXPECT_EQ(members.logPath, "Please load valid file......");
}

// The file to choose, whether to create it, and what to write into it.
struct RefusedCase {
    const char* name;
    const char* file;  // in the scratch folder; "" is the folder itself
    bool create;
    std::vector<std::uint8_t> contents;
};

class RefusedLogTest : public DiagnoseTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused log shows no box, only the prompt text in LogPath, and writes neither output.
TEST_P(RefusedLogTest, ShowsThePromptWithoutABoxOrOutputs) {
    const RefusedCase& c = GetParam();
    const std::string path = folder.File(c.file);
    if (c.create) test::WriteBytes(path, c.contents);
    Diagnose(path);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.ControlText(id::LogPath), "Please load valid file......");
    EXPECT_FALSE(std::filesystem::exists(path + ".TXT"));
    EXPECT_FALSE(std::filesystem::exists(path + ".Diagnose"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedLogTest,
    ::testing::Values(RefusedCase{"Missing", "missing.RecLog", false, {}},
                      // Unreversed bytes: a file the controller did not write.
                      RefusedCase{"NoMarker", "plain.RecLog", true, std::vector<std::uint8_t>(4175, 0x55)},
                      RefusedCase{"Empty", "empty.RecLog", true, {}},
                      RefusedCase{"Folder", "", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder at the .TXT name fails that output, but the .Diagnose file is still written and the
// done box follows. A folder at the .Diagnose name gives only the failure box, with no done box,
// while the .TXT is still written.
TEST_F(DiagnoseTest, UncreatableOutputsAreReported) {
    const std::string path = folder.File("log.RecLog");
    test::WriteBytes(path, test::FileOf(example));
    // A folder in the way of an output keeps it from being written, and is named.
    std::filesystem::create_directory(path + ".TXT");
    Diagnose(path);
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{
                                 CreateFailed(path + ".TXT is a folder, not a regular file"), kDiagnoseDone}));
    EXPECT_EQ(ReadText(path + ".Diagnose"), "\r\nEP3 0002: 11 22 ");

    std::filesystem::remove(path + ".TXT");
    std::filesystem::remove(path + ".Diagnose");
    std::filesystem::create_directory(path + ".Diagnose");
    view.messages.clear();
    Diagnose(path);
    EXPECT_EQ(view.messages,
              std::vector<RecordedMessage>{CreateFailed(path + ".Diagnose is a folder, not a regular file")});
    EXPECT_EQ(ReadText(path + ".TXT"), FormatHexDump(example));
    EXPECT_EQ(view.ControlText(id::LogPath), path);
}

}  // namespace
}  // namespace orv::utility
