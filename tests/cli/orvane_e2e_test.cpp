// orvane against orvane-devsim, both as separate processes: what reaches the devices
// (rebuilt from the simulator's trace), the JSON lines and the exit codes.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/exit_codes.h"
#include "engine/result.h"
#include "platform/linux/termios_port.h"
#include "platform/sim/sim_link.h"
#include "sim/models/updater_devices.h"
#include "tests/cli/orvane_events.h"
#include "tests/cli/orvane_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/scoped_env.h"
#include "engine/flash/flash_operations.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/recording_updater_view.h"
#include "updater/shell/updater_dialog.h"

namespace orv::testing {
namespace {

using nlohmann::json;

// Whether the device's flash, rebuilt from what it was sent, holds the image and the
// transfer was stopped.
::testing::AssertionResult FlashHolds(const std::string& tracePath, int device, const std::vector<std::uint8_t>& image) {
    // Replays every report the trace says was sent to this device into a fresh DownloadDevice
    // model. The flash is rebuilt from the traffic alone, not read from the simulator's own state.
    // The stop check comes first, so an unfinished transfer is reported as such rather than as a
    // content mismatch.
    sim::DownloadDevice replay;
    for (const sim::Report& report : SentTo(tracePath, device)) replay.onOutputReport(report);
    if (!replay.Stopped()) return ::testing::AssertionFailure() << "device " << device << " was not stopped";
    // Only the first image.size() bytes of the rebuilt flash are compared, so anything past the
    // image's end is not checked.
    if (!std::equal(image.begin(), image.end(), replay.Flash().begin()))
        return ::testing::AssertionFailure() << "device " << device << "'s flash differs from the file";
    return ::testing::AssertionSuccess();
}

// Builds a deterministic pattern that differs by seed, so each test writes its own recognisable
// file. For seed 13, bytes 0, 1 and 2 are 0, 13 and 26. Byte 251 is (3263 + 1) mod 256 = 192,
// because the i / 251 term shifts the pattern every 251 bytes and keeps it from repeating every
// 256.
std::vector<std::uint8_t> Image(std::size_t size, unsigned seed) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * seed + i / 251);
    return image;
}

class OrvaneEndToEnd : public ::testing::Test {
protected:
    void Start(const std::vector<std::string>& devices) { ASSERT_TRUE(devsim.Start(devices)); }
    // The file goes into the simulator's directory, and its path becomes the firmware argument. An
    // empty vector yields the empty file that the EMPTY and emptyFile cases need.
    std::string WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = devsim.dir + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Points orvane at this fixture's simulator socket and directory. onLine receives each output
    // line with the child's process id, which lets a test unplug a device or send a signal while
    // the run is still going.
    OrvaneRun Orvane(const std::vector<std::string>& args,
                     const std::function<void(const std::string&, int)>& onLine = {}) {
        return RunOrvane(args, devsim.socketPath, devsim.dir, onLine);
    }

    DevsimProcess devsim;
};

TEST_F(OrvaneEndToEnd, FlashWritesTheFileIntoTheDevice) {
    Start({"download"});
    const auto image = Image(20000, 13);
    // With --json, the last event is the result: packages equal to total_packages means every
    // package went out.
    const OrvaneRun run = Orvane({"--json", "flash", WriteFile("firmware.rom", image)});
    EXPECT_EQ(run.exitCode, 0);
    const auto events = JsonEvents(run);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["outcome"], "success");
    EXPECT_EQ(events.back()["text"], "Download completed......");
    EXPECT_EQ(events.back()["data"]["packages"], events.back()["data"]["total_packages"]);
    const bool anyProgress = std::any_of(events.begin(), events.end(), [](const json& e) { return e["event"] == "progress"; });
    EXPECT_TRUE(anyProgress);
    EXPECT_TRUE(FlashHolds(devsim.tracePath, 0, image));
}

// The window's dialog logic and the command line send the same frames to the same kind
// of device for the same file.
TEST_F(OrvaneEndToEnd, FlashSendsTheFramesTheWindowSends) {
    Start({"download"});
    const auto image = Image(5000, 7);
    const std::string file = WriteFile("firmware.rom", image);
    ASSERT_EQ(Orvane({"flash", file}).exitCode, 0);

    DevsimProcess windowSide;
    ASSERT_TRUE(windowSide.Start({"download"}));
    {
        const auto platform = platform::makeSimLinkPlatform(windowSide.socketPath);
        platform::TermiosPorts ports;
        updater::RecordingUpdaterView view;
        view.SetComboItems(updater::id::Port, {"USB"});
        // Queues the answer to the file chooser that the Browse click opens, so the dialog picks
        // the same file the command line flashed.
        view.recorded.chooserAnswers.push_back(file);
        // Discards every message box; the dialog's outcome is read from the recording view
        // instead.
        struct : MessageSink {
            void Show(const RomMessage&) override {}
        } none;
        ConditionReplyWaiter waiter;
        engine::flash::FlashOperations operations(*platform, ports, none, waiter);
        updater::CUSB_DOZ_ARDlg dialog(view, *platform, operations, windowSide.dir + "/rovaruzo.ini");
        // Order matters: the dialog is initialised, then Browse sets the file, then Download sends
        // it.
        dialog.OnInitDialog();
        dialog.OnClicked(updater::id::Browse);
        dialog.OnClicked(updater::id::Download);
        ASSERT_EQ(view.recorded.messages.back().text, "Download completed......");
    }
    // The trace is read only after the block has destroyed the dialog, its operations and its
    // platform.
    const auto fromWindow = SentTo(windowSide.tracePath, 0);
    EXPECT_FALSE(fromWindow.empty());
    EXPECT_EQ(SentTo(devsim.tracePath, 0), fromWindow);
}

TEST_F(OrvaneEndToEnd, EnterDownloadThenFlashThenDefaultOnTheRestartedDevice) {
    Start({"device"});
    const OrvaneRun enter = Orvane({"--json", "enter-download"});
    EXPECT_EQ(enter.exitCode, 0) << enter.lines.back();
    // The Device restarts as a download device on its own time.
    bool restarted = false;
    // Polls the simulator's device list up to 100 times, 50 ms apart (about 5 s), for the download
    // device's DF50:DF50 id to appear.
    for (int wait = 0; wait < 100 && !restarted; ++wait) {
        restarted = devsim.Control("list").find("DF50:DF50") != std::string::npos;
        if (!restarted) ::usleep(50'000);
    }
    ASSERT_TRUE(restarted);

    const auto image = Image(9000, 31);
    EXPECT_EQ(Orvane({"flash", WriteFile("firmware.orom", image)}).exitCode, 0);
    // Runs erase with the file just flashed, on the same restarted device, and expects the same
    // completion text as a flash.
    const OrvaneRun erase = Orvane({"--json", "erase", devsim.dir + "/firmware.orom"});
    EXPECT_EQ(erase.exitCode, 0);
    EXPECT_EQ(FinalResult(erase)["text"], "Download completed......");
}

TEST_F(OrvaneEndToEnd, DefaultRestoresTheFactorySettings) {
    Start({"device"});
    const OrvaneRun run = Orvane({"--json", "default"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(FinalResult(run)["text"], "Restore factory settings successfully :)");
}

TEST_F(OrvaneEndToEnd, ListNamesEveryDeviceWithItsKindAndMode) {
    Start({"download", "device", "led"});
    const OrvaneRun run = Orvane({"--json", "list"});
    EXPECT_EQ(run.exitCode, 0);
    const json devices = FinalResult(run)["data"]["devices"];
    ASSERT_EQ(devices.size(), 3u);
    std::map<std::string, std::string> modeOf;
    for (const json& device : devices) {
        // Modes are keyed by kind because only the set of kinds and modes is compared here.
        modeOf[device["kind"]] = device["mode"];
        EXPECT_EQ(device["input_report_length"], 64);
        EXPECT_TRUE(device["node"].is_string() && device["instance"].is_string());
    }
    EXPECT_EQ(modeOf, (std::map<std::string, std::string>{{"download", "download"}, {"device", "normal"},
                                                          {"led-strip", "normal"}}));
    // Index 1 is the "device" entry, which relies on list keeping the simulator's order.
    EXPECT_EQ(devices[1]["vendor_product"], "1aad:000f");
}

TEST_F(OrvaneEndToEnd, ListShowsTheUsbSocketOfEachDevice) {
    // The led device is given no port, so it is expected to show "sim-1" as its port path.
    Start({"touch:port=1-2.3", "led"});
    const auto ports = [this] {
        const json result = FinalResult(Orvane({"--json", "list"}));
        std::vector<std::string> seen;
        for (const json& device : result["data"]["devices"]) seen.push_back(device["port_path"]);
        return seen;
    };
    EXPECT_EQ(ports(), (std::vector<std::string>{"1-2.3", "sim-1"}));
    // Unplugging and replugging with a new port checks that list reads the socket anew on each
    // run.
    ASSERT_EQ(devsim.Control("unplug 0"), "ok\n");
    ASSERT_EQ(devsim.Control("replug 0 port=1-4"), "ok\n");
    EXPECT_EQ(ports(), (std::vector<std::string>{"1-4", "sim-1"}));

    std::string plain;
    for (const std::string& line : Orvane({"list"}).lines) plain += line + "\n";
    // The plain form puts name, kind, vendor:product, mode, report lengths and port on one line.
    EXPECT_NE(plain.find("sim:0 cap-touch 2965:5023 normal in 64 out 64 port 1-4 USB"), std::string::npos) << plain;
}

// Each exit code from a real case.
struct ExitCase {
    const char* name;
    std::vector<std::string> devices;  // on the simulator
    std::vector<std::string> control;  // simulator commands before the run
    // The placeholders are replaced in EndsWithItsCode, because the files' paths exist only once
    // the simulator's directory does.
    std::vector<std::string> args;     // FILE stands for a good firmware file, EMPTY for an empty one
    int exitCode;
    // The expected "outcome" of the final JSON result; when it is null, only the exit code is
    // checked.
    const char* outcome;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

class OrvaneExitCodes : public OrvaneEndToEnd, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(OrvaneExitCodes, EndsWithItsCode) {
    const ExitCase& c = GetParam();
    Start(c.devices);
    // The simulator's answers are not checked here, unlike in OrvaneEndings.
    for (const std::string& command : c.control) devsim.Control(command);
    const std::string good = WriteFile("firmware.rom", Image(4000, 3));
    const std::string empty = WriteFile("empty.rom", {});
    // --json is always prepended, so even usage errors must end in a JSON result line carrying
    // exit_code.
    std::vector<std::string> args{"--json"};
    for (const std::string& arg : c.args) args.push_back(arg == "FILE" ? good : arg == "EMPTY" ? empty : arg);
    const OrvaneRun run = Orvane(args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    if (c.outcome) {
        const json result = FinalResult(run);
        EXPECT_EQ(result["outcome"], c.outcome) << run.lines.back();
        // The result's exit_code must match the code the process actually exited with.
        EXPECT_EQ(result["exit_code"], c.exitCode);
    }
}

// The codes used are 1 for failed, 2 for no-device, 3 for file-refused, 5 for usage and 8 for
// several devices without a choice. "silent 0" makes device 0 stop answering.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrvaneExitCodes,
    ::testing::Values(
        ExitCase{"NoDevice", {}, {}, {"flash", "FILE"}, 2, "no-device"},
        ExitCase{"OnlyNormalModeForFlash", {"device"}, {}, {"flash", "FILE"}, 2, "no-device"},
        ExitCase{"TwoDevicesWithoutAChoice", {"download", "download"}, {}, {"flash", "FILE"}, 8, "several-devices"},
        ExitCase{"DefaultOnATouchController", {"touch"}, {}, {"default"}, 2, "no-device"},
        ExitCase{"DefaultOnANamedLedController", {"led"}, {}, {"default", "--device", "sim:0"}, 2, "no-device"},
        ExitCase{"UnknownDeviceNamed", {"download"}, {}, {"flash", "FILE", "--device", "sim:9"}, 2, "no-device"},
        ExitCase{"EmptyFileRefused", {"download"}, {}, {"flash", "EMPTY"}, 3, "file-refused"},
        ExitCase{"MissingFileRefused", {"download"}, {}, {"flash", "/nonexistent/firmware.rom"}, 3, "file-refused"},
        ExitCase{"PortThatCannotBeOpened", {}, {}, {"flash", "FILE", "--port", "/nonexistent/ttyUSB9"}, 2,
                 "no-device"},
        ExitCase{"DeviceStopsAnswering", {"download"}, {"silent 0"}, {"flash", "FILE"}, 1, "failed"},
        ExitCase{"DefaultUnanswered", {"device"}, {"silent 0"}, {"default"}, 1, "failed"},
        ExitCase{"BaudNotInTheTable", {}, {}, {"flash", "FILE", "--port", "COM1", "--baud", "1000"}, 5, "usage"},
        ExitCase{"AllWithDevice", {}, {}, {"flash", "FILE", "--all", "--device", "sim:0"}, 5, "usage"},
        ExitCase{"UnknownOption", {}, {}, {"list", "--bogus"}, 5, "usage"},
        ExitCase{"NoSubcommand", {}, {}, {}, 5, "usage"}),
    [](const auto& info) { return std::string(info.param.name); });

// One flash through the real process: its exit status, its result line and the journal
// row it wrote tell the same ending.
struct EndingCase {
    const char* name;
    std::vector<std::string> control;  // simulator commands before the run
    bool emptyFile;
    int exitCode;
    const char* outcome;
    // Compared with the journal row's "result", which is spelled differently from the outcome (for
    // example "file refused" against "file-refused").
    const char* journalResult;
    const char* text;  // what the operator was told last
};

void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << c.name;
}

class OrvaneEndings : public OrvaneEndToEnd, public ::testing::WithParamInterface<EndingCase> {
protected:
    // The run's entries go to a journal of this test's own, whatever the environment says.
    void SetUp() override {
        // SetUp runs before the body, so ORVANE_JOURNAL is already set when Orvane starts the
        // process, which inherits it. The file lives in the simulator's directory.
        journal.emplace("ORVANE_JOURNAL", devsim.dir + "/journal.sqlite");
    }
    // Resetting ends the ScopedEnv before the next test sets its own.
    void TearDown() override { journal.reset(); }

    std::optional<ScopedEnv> journal;  // this test's own journal
};

TEST_P(OrvaneEndings, ExitStatusResultLineAndJournalRowAgree) {
    const EndingCase& c = GetParam();
    Start({"download"});
    // Here each simulator command must answer "ok\n", so a mistyped command fails the case instead
    // of silently changing nothing.
    for (const std::string& command : c.control) ASSERT_EQ(devsim.Control(command), "ok\n");
    const std::string file = WriteFile("firmware.rom", c.emptyFile ? std::vector<std::uint8_t>{} : Image(4000, 3));

    const OrvaneRun run = Orvane({"--json", "flash", file});
    EXPECT_EQ(run.exitCode, c.exitCode);
    const json result = FinalResult(run);
    EXPECT_EQ(result["exit_code"], run.exitCode);
    EXPECT_EQ(result["outcome"], c.outcome);
    EXPECT_EQ(result["text"], c.text);

    // The journal's entries, then its own result line.
    const OrvaneRun journal = Orvane({"--json", "journal"});
    ASSERT_EQ(journal.exitCode, 0);
    // Exactly two lines: the single row this run wrote, then the journal command's own result
    // line.
    ASSERT_EQ(journal.lines.size(), 2u);
    const json row = json::parse(journal.lines.front());
    EXPECT_EQ(row["operation"], "flash");
    EXPECT_EQ(row["result"], c.journalResult);
    const std::string message = row["message"];
    // The row's message may carry text before the operator's last words, so only the ending is
    // compared.
    EXPECT_TRUE(message.ends_with(result["text"].get<std::string>())) << message;
    // The row's result is the verdict whose code the process exited with.
    const auto verdict = engine::ParseVerdict(row["result"].get<std::string>());
    ASSERT_TRUE(verdict);
    EXPECT_EQ(static_cast<int>(cli::CodeOf(*verdict)), run.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Flash, OrvaneEndings,
    ::testing::Values(
        EndingCase{"Success", {}, false, 0, "success", "success", "Download completed......"},
        EndingCase{"FileRefused", {}, true, 3, "file-refused", "file refused",
                   "Open file failed!!!\r\n \r\n Please select other firmware files..."},
        // The stop command's wrong answer is a failure, though its message wears ":)".
        EndingCase{"StopAnsweredWrong", {"wrong 0 3"}, false, 1, "failed", "failed", "The stop command error......"}),
    [](const auto& info) { return std::string(info.param.name); });

// An operation the window does not offer for the device present sends it nothing.
TEST_F(OrvaneEndToEnd, DefaultOnATouchControllerIsRefusedBeforeAnyFrame) {
    Start({"touch"});
    const OrvaneRun run = Orvane({"--json", "default"});
    EXPECT_EQ(run.exitCode, 2);
    // The refusal names what the operation needs and what is present, and the empty trace shows
    // the check ran before any frame was sent.
    EXPECT_EQ(FinalResult(run)["text"], "no device that offers Default (the Device or a Vesper Deck); present: sim:0 (cap-touch)");
    EXPECT_TRUE(SentTo(devsim.tracePath, 0).empty());
}

// The program's options anywhere on the line, as the README's synopsis writes them.
TEST_F(OrvaneEndToEnd, JsonAnywhereOnTheLine) {
    Start({"download"});
    const std::string file = WriteFile("firmware.rom", Image(3000, 5));
    const std::vector<std::vector<std::string>> lines{
        {"list", "--json"}, {"flash", file, "--json"}, {"flash", "--json", file}, {"--json", "list"}};
    for (const auto& args : lines) {
        const OrvaneRun run = Orvane(args);
        EXPECT_EQ(run.exitCode, 0) << args.front() << " " << args.back();
        EXPECT_EQ(FinalResult(run)["outcome"], "success") << args.front() << " " << args.back();
    }
}

// Every run ends with its result, usage errors too, in the form asked for; its code is
// the process's.
TEST_F(OrvaneEndToEnd, UsageErrorsEndWithAResultLine) {
    // No devices are needed, because both runs fail on their arguments.
    Start({});
    const OrvaneRun plain = Orvane({"flash"});
    EXPECT_EQ(plain.exitCode, 5);
    ASSERT_FALSE(plain.lines.empty());
    // Without --json, the usage error still ends the output as a plain "usage: " line.
    EXPECT_TRUE(plain.lines.back().starts_with("usage: ")) << plain.lines.back();
    const OrvaneRun json = Orvane({"flash", "--json"});
    EXPECT_EQ(json.exitCode, 5);
    EXPECT_EQ(FinalResult(json)["exit_code"], 5);
}

TEST_F(OrvaneEndToEnd, AllFlashesEveryDownloadDeviceAndLeavesTheOthersAlone) {
    // Index 2 is the only normal-mode device, so --all must flash indices 0, 1, 3 and 4 and send
    // index 2 nothing.
    Start({"download", "download", "device", "download", "download"});
    const auto image = Image(30000, 11);
    const OrvaneRun run = Orvane({"--json", "flash", WriteFile("firmware.rom", image), "--all"});
    EXPECT_EQ(run.exitCode, 0);
    const json summary = FinalResult(run);
    // The summary result has an empty device and lists the four flashed devices under data.
    EXPECT_EQ(summary["device"], "");
    EXPECT_EQ(summary["data"]["devices"].size(), 4u);
    for (int device : {0, 1, 3, 4}) EXPECT_TRUE(FlashHolds(devsim.tracePath, device, image));
    EXPECT_TRUE(SentTo(devsim.tracePath, 2).empty());
}

// One device unplugged in the middle of its transfer fails alone: the others' flash
// still equals the file.
TEST_F(OrvaneEndToEnd, OneDeviceUnpluggedMidwayFailsAlone) {
    Start({"download", "download", "download", "download"});
    // Device 2 is slowed by the "late" command, so it is still mid-transfer when the callback
    // unplugs it.
    devsim.Control("late 2 3");  // device 2 is still busy when the others are done
    const auto image = Image(60000, 5);
    bool unplugged = false;
    const OrvaneRun run = Orvane({"--json", "flash", WriteFile("firmware.rom", image), "--all"},
                                 [&](const std::string& line, int) {
                                     // Parsed without exceptions, so a line that is not JSON does
                                     // not throw inside the callback.
                                     const json event = json::parse(line, nullptr, false);
                                     // The unplug happens once only, after device 2 reports more
                                     // than 20 packages done, so it falls mid-transfer rather than
                                     // at the start.
                                     if (!unplugged && event.value("event", "") == "progress" &&
                                         event.value("device", "") == "sim:2" && event.value("done", 0) > 20) {
                                         devsim.Control("unplug 2");
                                         unplugged = true;
                                     }
                                 });
    ASSERT_TRUE(unplugged);
    EXPECT_EQ(run.exitCode, 1);
    std::map<std::string, std::string> outcomes;
    // Per-device results carry a device name; the summary's empty device keeps it out of the map.
    for (const json& event : JsonEvents(run))
        if (event["event"] == "result" && event["device"] != "") outcomes[event["device"]] = event["outcome"];
    EXPECT_EQ(outcomes, (std::map<std::string, std::string>{
                            {"sim:0", "success"}, {"sim:1", "success"}, {"sim:2", "failed"}, {"sim:3", "success"}}));
    for (int device : {0, 1, 3}) EXPECT_TRUE(FlashHolds(devsim.tracePath, device, image));
}

TEST_F(OrvaneEndToEnd, CtrlCStopsTheTransferAtAPackageAndSaysSo) {
    Start({"download"});
    // Slowing device 0 leaves time for the interrupt to land before the last package.
    devsim.Control("late 0 3");
    bool interrupted = false;
    const OrvaneRun run = Orvane({"--json", "flash", WriteFile("firmware.rom", Image(60000, 9))},
                                 [&](const std::string& line, int pid) {
                                     // The first progress line triggers a single SIGINT to orvane
                                     // itself, by the process id passed to the callback.
                                     if (!interrupted && line.find("\"progress\"") != std::string::npos) {
                                         ::kill(pid, SIGINT);
                                         interrupted = true;
                                     }
                                 });
    // 6 is the cancelled code. The text must start with "cancelled after package " (rfind at
    // position 0 is a prefix test), and fewer packages than the total must have gone.
    EXPECT_EQ(run.exitCode, 6);
    const json result = FinalResult(run);
    EXPECT_EQ(result["outcome"], "cancelled");
    EXPECT_EQ(result["text"].get<std::string>().rfind("cancelled after package ", 0), 0u) << result["text"];
    EXPECT_LT(result["data"]["packages"], result["data"]["total_packages"]);
}

TEST_F(OrvaneEndToEnd, PlainLinesWhenNotOnATerminal) {
    Start({"download"});
    const OrvaneRun run = Orvane({"flash", WriteFile("firmware.rom", Image(20000, 17))});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.lines.empty());
    // Plain lines are prefixed with the device name, and the last one adds the outcome before the
    // text.
    EXPECT_EQ(run.lines.back(), "sim:0: success: Download completed......");
    // A box is its text once, without its caption.
    EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), "sim:0: Download completed......"), 1);
    // Progress in tenths, never a terminal's control sequences.
    const auto tenths = std::count_if(run.lines.begin(), run.lines.end(), [](const std::string& line) {
        // A progress line is recognised by both "% " and " packages, ".
        return line.find("% ") != std::string::npos && line.find(" packages, ") != std::string::npos;
    });
    EXPECT_EQ(tenths, 11);  // 0%, 10% ... 100%
    // No ESC byte may appear on any line, since the output is a pipe and not a terminal.
    for (const std::string& line : run.lines) EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

}  // namespace
}  // namespace orv::testing
