// orvane's Orvane Utility commands against orvane-devsim, both as separate processes:
// the parameter block, the production record with the window's login, the log file and
// its diagnosis; what reaches the controller equals what the window's dialog sends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "protocol/log_pieces.h"
#include "platform/record/recording.h"
#include "platform/sim/sim_link.h"
#include "tests/cli/orvane_events.h"
#include "tests/cli/orvane_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/devsim_trace.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "access/credential_table.h"
#include "access/roles.h"
#include "utility/shell/utility_dialog.h"

namespace orv::testing {
namespace {

using nlohmann::json;
namespace id = utility::id;

std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// The window's dialog logic on its own simulator with the same devices: what it sends
// and the files it writes, to compare the command line's with.
class WindowSide {
public:
    explicit WindowSide(const std::vector<std::string>& devices) {
        started = devsim.Start(devices);
        platform = platform::makeSimLinkPlatform(devsim.socketPath);
        dialog = std::make_unique<utility::CRID_Edezove_DezereDlg>(view, *platform);
        dialog->OnInitDialog();
    }
    bool started = false;
    DevsimProcess devsim;
    std::unique_ptr<platform::Platform> platform;
    ui::RecordingView view;
    std::unique_ptr<utility::CRID_Edezove_DezereDlg> dialog;
};

class OrvaneUtilityEndToEnd : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& devices) {
        ASSERT_TRUE(devsim.Start(devices));
        // Operators of the test's own table (this account's, mode 644, in the simulator's
        // folder), which the tests' build of orvane reads.
        using utility::CredentialEntry;
        const utility::CredentialTable table{
            {CredentialEntry{1, std::nullopt, "boss", utility::HashPassword("boss-secret", utility::HashCost::Minimal)},
             CredentialEntry{4, std::nullopt, "reader", utility::HashPassword("reader-secret", utility::HashCost::Minimal)},
             CredentialEntry{access::kAdministrator, std::nullopt, "admin",
                             utility::HashPassword("admin-secret", utility::HashCost::Minimal)}}};
        std::ofstream(devsim.dir + "/credentials") << utility::FormatCredentialTable(table);
        std::filesystem::permissions(devsim.dir + "/credentials", std::filesystem::perms(0644));
    }

    // installed: the installed program, which reads the system's table only.
    OrvaneRun Orvane(std::vector<std::string> args, bool installed = false) {
        args.insert(args.begin(), "--json");
        return RunOrvane(args, devsim.socketPath, devsim.dir, {}, installed ? "" : devsim.dir);
    }
    // A login's password on a pipe whose reading end orvane inherits.
    OrvaneRun WithPassword(const std::string& password, std::vector<std::string> args, bool installed = false) {
        const PasswordPipe pipe(password);
        args.push_back("--password-fd");
        args.push_back(pipe.Fd());
        return Orvane(args, installed);
    }
    json Parameters() {
        const OrvaneRun run = Orvane({"params", "get"});
        EXPECT_EQ(run.exitCode, 0);
        return FinalResult(run)["data"]["parameters"];
    }

    DevsimProcess devsim;
};

TEST_F(OrvaneUtilityEndToEnd, GetShowsTheTouchBlockByName) {
    Start({"touch"});
    EXPECT_EQ(Parameters(), (json{{"inBaudRate", 115200}, {"inProtocol", 0}, {"usbPoints", 10}, {"rotation", 0},
                                  {"xSwap", 0}, {"ySwap", 0}, {"usbReportMode", 1}, {"mouseRightHold", 30},
                                  {"comBaudRate", 9600}, {"comProtocol", 0}, {"logOn", 0}}));
}

// The saved block comes back at the next read, every other field as it was, and the
// controller was sent exactly the frames the window's Save sends for the same change.
TEST_F(OrvaneUtilityEndToEnd, SetSavesAsTheWindowDoes) {
    Start({"touch"});
    const OrvaneRun set = Orvane({"params", "set", "usbPoints=42", "rotation=2", "comBaudRate=57600", "ySwap=1"});
    EXPECT_EQ(set.exitCode, 0) << set.lines.back();
    EXPECT_EQ(FinalResult(set)["text"], "Save Successed  :)");
    const auto fromCli = SentTo(devsim.tracePath, 0);

    const json expected = Parameters();
    EXPECT_EQ(expected["usbPoints"], 42);
    EXPECT_EQ(expected["rotation"], 2);
    EXPECT_EQ(expected["comBaudRate"], 57600);
    EXPECT_EQ(expected["ySwap"], 1);
    EXPECT_EQ(expected["mouseRightHold"], 30);
    EXPECT_EQ(expected["inBaudRate"], 115200);

    WindowSide window({"touch"});
    ASSERT_TRUE(window.started);
    window.view.SetControlText(id::UsbPoints, "42");
    window.dialog->OnTextChanged(id::UsbPoints);
    window.view.SetComboSelection(id::Rotation, 2);
    window.dialog->OnSelectionChanged(id::Rotation);
    window.view.SetComboSelection(id::ComBaudRate, 6);
    window.dialog->OnSelectionChanged(id::ComBaudRate);
    window.view.SetChecked(id::YSwap, true);
    window.dialog->OnClicked(id::YSwap);
    window.dialog->OnClicked(id::Save);
    const auto fromWindow = SentTo(window.devsim.tracePath, 0);
    EXPECT_FALSE(fromWindow.empty());
    EXPECT_TRUE(fromCli == fromWindow) << fromCli.size() << " reports against the window's " << fromWindow.size();
}

TEST_F(OrvaneUtilityEndToEnd, SetChangesAnLedControllersZones) {
    Start({"led"});
    const OrvaneRun set = Orvane({"params", "set", "leftTop=80", "middleBottom=5"});
    EXPECT_EQ(set.exitCode, 0) << set.lines.back();
    const json zones = Parameters();
    EXPECT_EQ(zones["leftTop"], 80);
    EXPECT_EQ(zones["middleBottom"], 5);
    EXPECT_FALSE(zones.contains("usbPoints"));
}

// A value the window could not take is refused before anything is saved.
struct RefusedSet {
    const char* name;
    const char* device;
    const char* assignment;
};

void PrintTo(const RefusedSet& c, std::ostream* os) { *os << c.name; }

class OrvaneParamsRefused : public OrvaneUtilityEndToEnd, public ::testing::WithParamInterface<RefusedSet> {};

TEST_P(OrvaneParamsRefused, IsAUsageErrorAndSavesNothing) {
    Start({GetParam().device});
    const json before = Parameters();
    const OrvaneRun set = Orvane({"params", "set", GetParam().assignment});
    EXPECT_EQ(set.exitCode, 5) << set.lines.back();
    EXPECT_EQ(FinalResult(set)["outcome"], "usage");
    EXPECT_EQ(Parameters(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Values, OrvaneParamsRefused,
    ::testing::Values(RefusedSet{"EditOverAByte", "touch", "usbPoints=256"},
                      RefusedSet{"EditNotANumber", "touch", "mouseRightHold=ten"},
                      RefusedSet{"IndexWithoutItem", "touch", "usbReportMode=5"},
                      RefusedSet{"BaudNotInTheList", "touch", "inBaudRate=14400"},
                      RefusedSet{"CheckNotZeroOrOne", "touch", "logOn=2"},
                      RefusedSet{"UnknownName", "touch", "brightness=3"},
                      RefusedSet{"OtherKindsParameter", "led", "usbPoints=3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrvaneUtilityEndToEnd, TwoControllersWithoutAChoiceAreRefused) {
    Start({"touch", "led"});
    const OrvaneRun run = Orvane({"params", "get"});
    EXPECT_EQ(run.exitCode, 8);  // several devices, none chosen
    const OrvaneRun chosen = Orvane({"params", "get", "--device", "sim:1"});
    EXPECT_EQ(chosen.exitCode, 0);
    EXPECT_TRUE(FinalResult(chosen)["data"]["parameters"].contains("leftTop"));
}

TEST_F(OrvaneUtilityEndToEnd, RecordWrittenThenReadNamesTheLogin) {
    Start({"touch"});
    const OrvaneRun write =
        WithPassword("boss-secret", {"record", "--staff", "boss", "--customer", "ACME", "write"});
    EXPECT_EQ(write.exitCode, 0) << write.lines.back();
    EXPECT_EQ(FinalResult(write)["text"], "Record Success  :)");

    const OrvaneRun read = WithPassword("reader-secret", {"record", "--staff", "reader", "read"});
    EXPECT_EQ(read.exitCode, 0) << read.lines.back();
    const json result = FinalResult(read);
    EXPECT_EQ(result["text"], "Read Success  :)");
    EXPECT_TRUE(result["data"]["valid"].get<bool>());
    EXPECT_EQ(result["data"]["lines"][4], "Staff: boss");
    EXPECT_EQ(result["data"]["lines"][5], "Customer: ACME");
    // The password is in no line orvane wrote.
    for (const OrvaneRun* run : {&write, &read})
        for (const std::string& line : run->lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// --record: a record write with its login, recorded report for report as the simulator
// took them, without the password or the credential table; a second run never
// overwrites the recording.
TEST_F(OrvaneUtilityEndToEnd, RecordOptionRecordsTheWireAndNoSecret) {
    Start({"touch"});
    const std::string file = devsim.dir + "/run.jsonl";
    const OrvaneRun write = WithPassword(
        "boss-secret", {"--record", file, "record", "--staff", "boss", "--customer", "ACME", "write"});
    ASSERT_EQ(write.exitCode, 0) << write.lines.back();
    const std::string recorded = ReadAll(file);
    std::istringstream lines(recorded);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    const json header = json::parse(line);
    EXPECT_EQ(header["recording"], "orvane");
    EXPECT_EQ(header["version"], platform::record::kFormatVersion);
    std::vector<std::string> written;
    int devices = 0;
    while (std::getline(lines, line)) {
        const json event = json::parse(line);
        if (event["ev"] == "device") ++devices;
        if ((event["ev"] == "write" || event["ev"] == "set_output") && event["status"] == "ok")
            written.push_back(event["bytes"]);
    }
    EXPECT_GE(devices, 1);
    std::vector<std::string> sent;
    for (const sim::Report& report : SentTo(devsim.tracePath, 0)) sent.push_back(platform::record::Hex(report));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(written, sent);

    // Neither the password nor any hash of the table, as text or as report bytes.
    const auto hex = [](const std::string& text) {
        return platform::record::Hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
    std::vector<std::string> secrets{"boss-secret"};
    std::istringstream table(ReadAll(devsim.dir + "/credentials"));
    for (std::string entry; std::getline(table, entry);)
        if (!entry.starts_with("#")) secrets.push_back(entry.substr(entry.rfind(':') + 1));
    ASSERT_EQ(secrets.size(), 4u);
    for (const std::string& secret : secrets) {
        EXPECT_EQ(recorded.find(secret), std::string::npos) << secret;
        EXPECT_EQ(recorded.find(hex(secret)), std::string::npos) << secret;
    }

    const OrvaneRun again = Orvane({"--record", file, "params", "get"});
    EXPECT_EQ(again.exitCode, 3);
    EXPECT_NE(FinalResult(again)["text"].get<std::string>().find("exists already"), std::string::npos);
    EXPECT_EQ(ReadAll(file), recorded);
}

// Each record operation's journal entry names the login that ran it, with its role, and
// counts the bytes of its run; the Connect before the login names nobody.
TEST_F(OrvaneUtilityEndToEnd, RecordEntriesNameTheLoginAndCountTheBytes) {
    Start({"touch"});
    const char* shared = std::getenv("ORVANE_JOURNAL");
    const std::string before = shared ? shared : "";
    ::setenv("ORVANE_JOURNAL", (devsim.dir + "/record-journal.sqlite").c_str(), 1);
    struct Case {
        const char* staff;
        const char* password;
        const char* action;
        const char* operation;
        const char* role;
    };
    const Case cases[] = {{"boss", "boss-secret", "write", "record write", "Super Administrator"},
                          {"reader", "reader-secret", "read", "record read", "Operator"},
                          {"admin", "admin-secret", "format", "record format", "Administrator"}};
    for (const Case& c : cases)
        EXPECT_EQ(WithPassword(c.password, {"record", "--staff", c.staff, c.action}).exitCode, 0) << c.action;
    const OrvaneRun journal = Orvane({"journal"});
    if (shared)
        ::setenv("ORVANE_JOURNAL", before.c_str(), 1);
    else
        ::unsetenv("ORVANE_JOURNAL");
    std::vector<json> entries;
    for (const std::string& line : journal.lines)
        if (const json entry = json::parse(line); entry.contains("operation")) entries.push_back(entry);
    ASSERT_EQ(entries.size(), 6u) << "a Connect and the operation for each command";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.operation);
        const json& connect = entries[2 * i];
        EXPECT_EQ(connect["operation"], "connect");
        EXPECT_EQ(connect["operator"], "");
        const json& entry = entries[2 * i + 1];
        EXPECT_EQ(entry["operation"], c.operation);
        EXPECT_EQ(entry["result"], "success");
        EXPECT_EQ(entry["operator"], c.staff);
        EXPECT_EQ(entry["role"], c.role);
        EXPECT_GT(entry["bytes_moved"].get<std::uint64_t>(), 0u);
    }
}

// What the role or the login does not allow is refused with exit code 4, before the
// record is touched.
struct Refusal {
    const char* name;
    const char* staff;  // nullptr: no login
    const char* password;
    const char* action;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class OrvaneRecordRefused : public OrvaneUtilityEndToEnd, public ::testing::WithParamInterface<Refusal> {};

TEST_P(OrvaneRecordRefused, WithPermissionDenied) {
    const Refusal& c = GetParam();
    Start({"touch"});
    const OrvaneRun run = c.staff ? WithPassword(c.password, {"record", "--staff", c.staff, c.action})
                                  : Orvane({"record", c.action});
    EXPECT_EQ(run.exitCode, 4) << run.lines.back();
    EXPECT_EQ(FinalResult(run)["outcome"], "permission-denied");
    for (const sim::Report& sent : SentTo(devsim.tracePath, 0)) EXPECT_NE(sent.at(3), 0x1F) << "a piece was written";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrvaneRecordRefused,
    ::testing::Values(Refusal{"WrongPassword", "boss", "not-the-secret", "write"},
                      Refusal{"UnknownStaff", "nobody", "boss-secret", "read"},
                      Refusal{"OperatorMayNotWrite", "reader", "reader-secret", "write"},
                      Refusal{"OperatorMayNotFormat", "reader", "reader-secret", "format"},
                      Refusal{"ReadWithoutLogin", nullptr, nullptr, "read"},
                      // This role's login formats the record: only a format takes it.
                      Refusal{"AdministratorRead", "admin", "admin-secret", "read"},
                      Refusal{"AdministratorWrite", "admin", "admin-secret", "write"}),
    [](const auto& info) { return std::string(info.param.name); });

// No variable of the environment chooses the installed program's table: the one that
// once named a folder on the simulator is ignored, and the login is refused.
TEST_F(OrvaneUtilityEndToEnd, InstalledProgramTakesNoTableFromTheEnvironment) {
    Start({"touch"});
    ::setenv("ORVANE_DEVSIM_CREDENTIALS", devsim.dir.c_str(), 1);
    const OrvaneRun run = WithPassword("boss-secret", {"record", "--staff", "boss", "read"}, true);
    ::unsetenv("ORVANE_DEVSIM_CREDENTIALS");
    EXPECT_EQ(run.exitCode, 4) << run.lines.back();
    EXPECT_EQ(FinalResult(run)["outcome"], "permission-denied");
}

// The Administrator's login is the format, silent in the window; the command tells how it went.
TEST_F(OrvaneUtilityEndToEnd, AdministratorsFormatErasesTheRecord) {
    Start({"touch"});
    ASSERT_EQ(WithPassword("boss-secret", {"record", "--staff", "boss", "--customer", "ACME", "write"}).exitCode, 0);
    const OrvaneRun format = WithPassword("admin-secret", {"record", "--staff", "admin", "format"});
    EXPECT_EQ(format.exitCode, 0) << format.lines.back();
    EXPECT_EQ(FinalResult(format)["text"], "Format Success  :)");
    const OrvaneRun read = WithPassword("reader-secret", {"record", "--staff", "reader", "read"});
    ASSERT_EQ(read.exitCode, 0) << read.lines.back();
    EXPECT_EQ(FinalResult(read)["data"]["lines"][5], "Customer: ");
}

// The log file equals the one the window writes, and its diagnosis the window's two files.
TEST_F(OrvaneUtilityEndToEnd, LogCaptureAndDiagnoseWriteTheWindowsFiles) {
    Start({"touch"});
    const std::string file = devsim.dir + "/station.RecLog";
    const OrvaneRun capture = Orvane({"log", "capture", file});
    EXPECT_EQ(capture.exitCode, 0) << capture.lines.back();
    EXPECT_EQ(FinalResult(capture)["text"],
              "Log Record Finshed  :) \r\nPlease Check The Log File On The Same Directory :)");
    // The window's button reads the parameters at its Connect too; the log's frames are the same.
    const auto logFrames = [](std::vector<sim::Report> sent) {
        std::erase_if(sent, [](const sim::Report& report) { return report[3] != utility::kLogCommand; });
        return sent;
    };
    const auto fromCli = logFrames(SentTo(devsim.tracePath, 0));
    EXPECT_EQ(fromCli.size(), 76u);
    const OrvaneRun diagnose = WithPassword("boss-secret", {"log", "diagnose", file, "--staff", "boss"});
    EXPECT_EQ(diagnose.exitCode, 0) << diagnose.lines.back();

    WindowSide window({"touch"});
    ASSERT_TRUE(window.started);
    const std::string windowFile = window.devsim.dir + "/window.RecLog";
    window.view.chooserAnswers = {windowFile, windowFile};
    window.dialog->OnClicked(id::LogRecord);
    const auto fromWindow = logFrames(SentTo(window.devsim.tracePath, 0));
    EXPECT_TRUE(fromCli == fromWindow) << fromCli.size() << " reports against the window's " << fromWindow.size();
    window.dialog->OnClicked(id::LogDiagnose);
    for (const char* extension : {"", ".TXT", ".Diagnose"}) {
        SCOPED_TRACE(extension);
        EXPECT_FALSE(ReadAll(windowFile + extension).empty());
        EXPECT_EQ(ReadAll(file + extension), ReadAll(windowFile + extension));
    }
}

// Something other than a regular file at OUT is refused and left, the window's failure
// text naming it; nothing is left beside it.
TEST_F(OrvaneUtilityEndToEnd, LogCaptureOntoAFifoIsRefusedAndLeavesIt) {
    Start({"touch"});
    const std::string fifo = devsim.dir + "/fifo/station.RecLog";
    ASSERT_TRUE(std::filesystem::create_directory(devsim.dir + "/fifo"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const OrvaneRun capture = Orvane({"log", "capture", fifo});
    EXPECT_EQ(capture.exitCode, 1) << capture.lines.back();
    EXPECT_EQ(FinalResult(capture)["text"],
              "Create file failed, please try to open the software with administrator privileges!\r\n" + fifo +
                  " is a FIFO, not a regular file");
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(devsim.dir + "/fifo"), {}), 1);
}

// Each exit code of the Utility's commands from a real case.
struct UtilityCase {
    const char* name;
    std::vector<std::string> devices;
    std::vector<std::string> control;  // simulator commands before the run
    std::vector<std::string> args;     // LOG: a file that is no log file
    bool login;
    int exitCode;
};

void PrintTo(const UtilityCase& c, std::ostream* os) { *os << c.name; }

class OrvaneUtilityCodes : public OrvaneUtilityEndToEnd, public ::testing::WithParamInterface<UtilityCase> {};

TEST_P(OrvaneUtilityCodes, EndWithTheirCode) {
    const UtilityCase& c = GetParam();
    Start(c.devices);
    for (const std::string& command : c.control) devsim.Control(command);
    const std::string notALog = devsim.dir + "/notes.RecLog";
    std::ofstream(notALog) << "not a log";
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(arg == "LOG" ? notALog : arg);
    if (c.login) args.insert(args.end(), {"--staff", "boss"});
    const OrvaneRun run = c.login ? WithPassword("boss-secret", args) : Orvane(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.lines.back();
    EXPECT_EQ(FinalResult(run)["exit_code"], c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrvaneUtilityCodes,
    ::testing::Values(
        UtilityCase{"ParamsWithoutDevice", {}, {}, {"params", "get"}, false, 2},
        UtilityCase{"ParamsFromSilentController", {"touch"}, {"silent 0"}, {"params", "get"}, false, 1},
        UtilityCase{"SaveRefusedByController", {"led"}, {"status 0 0"}, {"params", "set", "leftTop=9"}, false, 1},
        UtilityCase{"RecordFromSilentController", {"touch"}, {"silent 0"}, {"record", "read"}, true, 1},
        UtilityCase{"CaptureWithoutTouchController", {"led"}, {}, {"log", "capture", "out.RecLog"}, false, 2},
        UtilityCase{"CaptureWithoutDevice", {}, {}, {"log", "capture", "out.RecLog"}, false, 2},
        UtilityCase{"CaptureIntoAMissingFolder", {"touch"}, {}, {"log", "capture", "/nonexistent/x.RecLog"}, false, 1},
        UtilityCase{"DiagnoseWithoutLogin", {"touch"}, {}, {"log", "diagnose", "LOG"}, false, 4},
        UtilityCase{"DiagnoseOfNoLogFile", {"touch"}, {}, {"log", "diagnose", "LOG"}, true, 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::testing
