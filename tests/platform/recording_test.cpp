// The recording of what crosses the platform seam: an operation on the in-process
// simulator recorded report for report as the bus saw it, the header and device lines,
// unplug and replug, whole lines from many threads, serial traffic, and a file that is
// never overwritten.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/utility/connect.h"
#include "engine/utility/parameters.h"
#include "link/hid_finder.h"
#include "platform/record/recording.h"
#include "platform/record/recording_platform.h"
#include "platform/record/recording_serial.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "tests/support/temp_folder.h"

namespace orv::platform::record {
namespace {

using nlohmann::json;

// Reads the file as text, one entry per line without its newline; a file that cannot be opened
// gives an empty list.
std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// Parses every line and keeps those whose "ev" equals ev; the header has no "ev", so value() gives
// "" and the header is skipped for any non-empty ev. A line that is not JSON makes parse throw.
std::vector<json> Events(const std::filesystem::path& path, const std::string& ev) {
    std::vector<json> found;
    for (const std::string& line : Lines(path)) {
        json event = json::parse(line);
        if (event.value("ev", "") == ev) found.push_back(event);
    }
    return found;
}

// Puts the bus trace's bytes into the recording's hex form, so that the trace and the recorded
// events compare as strings.
std::string HexOf(const sim::Report& bytes) { return Hex(bytes); }

// An events sink that shows nothing and answers every question with false.
class Silent : public engine::Events {
public:
    void Tell(const engine::Notice&) override {}
    void Progress(int, int) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
};

// The members are initialized before the body runs, so file already names a path in the fresh
// folder; EXPECT rather than ASSERT leaves recording null on failure, and the test goes on.
struct Recorded {
    Recorded() {
        std::string why;
        recording = Recording::Create(file.string(), why);
        EXPECT_TRUE(recording) << why;
    }
    test::TempFolder folder{"orv-record"};
    std::filesystem::path file = folder.path / "run.jsonl";
    std::shared_ptr<Recording> recording;
};

// Members are built in declared order: the base makes the recording, then the simulator, then one
// plugged touch controller, then the recording platform that wraps the simulator with that
// recording.
struct RecordedSimulator : Recorded {
    sim::InProcessPlatform simulator;
    sim::DeviceId device = simulator.bus.plug(std::make_unique<sim::TouchController>());
    RecordingPlatform platform{simulator, recording};
};

TEST(Recording, HeaderNamesTheFormatAndTheProgram) {
    Recorded run;
    const auto lines = Lines(run.file);
    ASSERT_EQ(lines.size(), 1u);
    const json header = json::parse(lines[0]);
    EXPECT_EQ(header["recording"], "orvane");
    EXPECT_EQ(header["version"], kFormatVersion);
    // The program field holds the short name of the running test binary.
    EXPECT_EQ(header["program"], "platform_recording_test");
    EXPECT_FALSE(header["program_version"].get<std::string>().empty());
    EXPECT_TRUE(header["started_utc"].get<std::string>().ends_with("Z"));
    struct stat status {};
    ASSERT_EQ(::stat(run.file.c_str(), &status), 0);
    // Only the owner may read and write the recording.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A parameter save, Connect's search and read first: every report the program wrote is
// recorded as the device took it, every one it read as the device sent it.
TEST(Recording, ParameterSaveHoldsTheBytesTheBusSaw) {
    RecordedSimulator run;
    HidLink link{run.platform.hid(), LinkFlavor::Utility};
    HidFinder finder{run.platform.hid(), link};
    utility::FramePort frames{link};
    utility::Controller controller{link, frames};
    Silent events;
    // The search and every later call go through the recording platform, so their opens, writes
    // and reads land in the file.
    const engine::FoundController found = engine::FindUtilityController(finder);
    ASSERT_TRUE(found.taken);
    controller.kind = found.kind;
    controller.frameAddress = found.frameAddress;
    controller.replyAddress = found.replyAddress;
    const auto read = engine::ReadParameters(controller, events);
    ASSERT_TRUE(read.block);
    ASSERT_EQ(engine::SaveParameters(controller, *read.block, events).verdict, engine::Verdict::Success);
    // Closing every handle here writes the close events before the file is read below.
    link.CloseAll();

    std::vector<std::string> toDevice, fromDevice;
    // Splits the bus trace by direction into the hex of what the device took and the hex of what
    // it sent.
    for (const sim::TraceEntry& entry : run.simulator.bus.trace())
        (entry.toDevice ? toDevice : fromDevice).push_back(HexOf(entry.bytes));
    std::vector<std::string> written, taken;
    for (const std::string& line : Lines(run.file)) {
        const json event = json::parse(line);
        const std::string ev = event.value("ev", "");
        // Output reports set with set_output count as written too; only calls whose status is "ok"
        // reached the bus.
        if ((ev == "write" || ev == "set_output") && event["status"] == "ok") written.push_back(event["bytes"]);
        if (ev == "read" && event["status"] == "ok") taken.push_back(event["bytes"]);
    }
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, toDevice);
    // Replies still queued when the handle closed were never read.
    ASSERT_LE(taken.size(), fromDevice.size());
    // What was read must be, in order, the first taken.size() reports that the device sent.
    EXPECT_EQ(taken, std::vector(fromDevice.begin(), fromDevice.begin() + static_cast<long>(taken.size())));
    EXPECT_FALSE(taken.empty());

    const auto devices = Events(run.file, "device");
    ASSERT_EQ(devices.size(), 1u);  // the node's identity once, however often it opens
    const json& device = devices[0];
    const sim::DeviceIdentity identity = run.simulator.bus.identity(run.device);
    EXPECT_EQ(device["node"], sim::PathOf(run.device));
    EXPECT_EQ(device["port"], run.simulator.bus.portPath(run.device));
    EXPECT_EQ(device["vendor"], identity.vendorId);
    EXPECT_EQ(device["product"], identity.productId);
    EXPECT_EQ(device["instance"], "USB\\VID_2965&PID_5023\\" + identity.serial);
    EXPECT_EQ(device["usage_page"], identity.usagePage);
    EXPECT_EQ(device["usage"], identity.usage);
    EXPECT_EQ(device["input_report_length"], identity.inputReportByteLength);
    EXPECT_EQ(device["output_report_length"], identity.outputReportByteLength);
    const auto opens = Events(run.file, "open");
    ASSERT_FALSE(opens.empty());
    EXPECT_EQ(opens[0]["outcome"], "ok");
    // Each recorded open has exactly one close.
    EXPECT_EQ(Events(run.file, "close").size(), opens.size());
}

TEST(Recording, OpenRefusedIsRecordedWithoutADeviceLine) {
    RecordedSimulator run;
    // A refused open returns null and records the failure, but no device line, because the node
    // was never opened.
    run.simulator.bus.setOpenRefused(run.device, OpenFailure::PermissionDenied);
    OpenFailure why = OpenFailure::None;
    EXPECT_EQ(run.platform.hid().open(sim::PathOf(run.device), HidAccess::ReadWrite, &why), nullptr);
    EXPECT_EQ(why, OpenFailure::PermissionDenied);
    const auto opens = Events(run.file, "open");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]["access"], "read_write");
    EXPECT_EQ(opens[0]["outcome"], "permission_denied");
    EXPECT_TRUE(Events(run.file, "device").empty());
}

// A node opened before that leaves the interface list and comes back; a node never
// opened is not followed.
TEST(Recording, UnplugAndReplugOfARecordedNode) {
    RecordedSimulator run;
    const sim::DeviceId other = run.simulator.bus.plug(std::make_unique<sim::TouchController>());
    // Opening and closing at once makes run.device a followed node; other is never opened, so no
    // line names it.
    run.platform.hid().open(sim::PathOf(run.device), HidAccess::Query).reset();
    // The first listing sees both devices present.
    run.platform.hid().listInterfaces();
    run.simulator.bus.unplug(run.device);
    run.simulator.bus.unplug(other);
    // The first listing after the unplug records one unplug; the second finds nothing new, so
    // exactly one unplug line is expected.
    run.platform.hid().listInterfaces();
    run.platform.hid().listInterfaces();
    run.simulator.bus.replug(run.device);
    // This listing sees the node back and records the replug.
    run.platform.hid().listInterfaces();

    std::vector<std::string> changes;
    for (const std::string& line : Lines(run.file)) {
        const json event = json::parse(line);
        if (event["ev"] == "unplug" || event["ev"] == "replug")
            changes.push_back(event["ev"].get<std::string>() + " " + event["node"].get<std::string>());
    }
    const std::string node = sim::PathOf(run.device);
    EXPECT_EQ(changes, (std::vector<std::string>{"unplug " + node, "replug " + node}));
}

// A node that comes back as another device (a restart into another mode) is named again
// by a second device line; opening the same device again names nothing.
TEST(Recording, ANodeBackAsAnotherDeviceIsNamedAgain) {
    // A touch controller whose aftermath is a scripted leave that brings it back as an LED
    // controller.
    struct Restarting : sim::TouchController, sim::ScriptedDevice {
        sim::Aftermath TakeAftermath() override {
            using namespace std::chrono_literals;
            return {0ms, sim::ScriptedLeave{0, 10ms, std::make_unique<sim::LedController>()}};
        }
    };
    Recorded run;
    sim::InProcessPlatform simulator;
    const sim::DeviceId device = simulator.bus.plug(std::make_unique<Restarting>());
    RecordingPlatform platform{simulator, run.recording};
    const std::string node = sim::PathOf(device);
    // The write, then advancing the fake clock by the 10 ms set in the aftermath, has the node
    // come back as the LED controller before the next open.
    platform.hid().open(node, HidAccess::ReadWrite)->write(std::vector<std::uint8_t>(64), std::chrono::milliseconds(100));
    simulator.fakeClock.advance(std::chrono::milliseconds(10));
    // The first open after the switch writes the second device line; the open after it names
    // nothing more, hence exactly two.
    platform.hid().open(node, HidAccess::Query).reset();
    platform.hid().open(node, HidAccess::Query).reset();

    const auto devices = Events(run.file, "device");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]["product"], sim::TouchController().identity().productId);
    EXPECT_EQ(devices[1]["product"], sim::LedController().identity().productId);
    EXPECT_EQ(devices[1]["node"], node);
}

// The station records its units from their own threads into one file.
TEST(Recording, ThreadsKeepTheirLinesWhole) {
    Recorded run;
    // 8 threads of 300 events each give 2400 event lines; with the header, 2401 lines are
    // expected.
    constexpr int kThreads = 8, kEach = 300;
    const std::vector<std::uint8_t> report(64, 0xA5);
    {
        // The jthreads join at the end of this block, so every line is written before the file is
        // read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    run.recording->Event("write", {{"node", "sim:" + std::to_string(t)}, {"bytes", Hex(report)}});
            });
    }
    const auto lines = Lines(run.file);
    ASSERT_EQ(lines.size(), 1u + kThreads * kEach);
    std::int64_t last = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const json event = json::parse(lines[i]);  // throws on a torn line
        EXPECT_EQ(event["bytes"], Hex(report));
        // Times must never go back from one line to the next, so each time is taken in the same
        // order as its line is written.
        EXPECT_GE(event["t_us"].get<std::int64_t>(), last);
        last = event["t_us"];
    }
}

// What is at the path already stays as it was.
TEST(Recording, NeverOverwrites) {
    test::TempFolder folder{"orv-record"};
    const auto existing = folder.path / "existing";
    std::ofstream(existing) << "kept";
    const auto linked = folder.path / "linked";
    std::filesystem::create_symlink(existing, linked);
    const auto dangling = folder.path / "dangling";
    std::filesystem::create_symlink(folder.path / "nowhere", dangling);
    // An existing file, a symlink to it, a dangling symlink and the folder itself are each
    // refused, and each refusal names the path.
    for (const auto& path : {existing, linked, dangling, folder.path}) {
        std::string why;
        EXPECT_EQ(Recording::Create(path.string(), why), nullptr) << path;
        EXPECT_NE(why.find(path.string()), std::string::npos) << why;
    }
    EXPECT_EQ(Lines(existing), std::vector<std::string>{"kept"});
    // The dangling link's target is not created through the link.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "nowhere"));
    std::string why;
    // A path in a folder that does not exist fails with a message saying it cannot be created.
    EXPECT_EQ(Recording::Create((folder.path / "no-folder" / "run.jsonl").string(), why), nullptr);
    EXPECT_NE(why.find("cannot be created"), std::string::npos) << why;
}

// A port that echoes what it takes: two bytes a write at most, as a stalled port.
class EchoPort : public SerialPort {
public:
    // Any baud but zero is accepted.
    bool Configure(std::uint32_t baud) override { return baud != 0; }
    // Takes at most two bytes per write and keeps them as the echo, replacing any echo from
    // before.
    std::optional<std::size_t> Write(std::span<const std::uint8_t> bytes) override {
        const std::size_t taken = std::min<std::size_t>(bytes.size(), 2);
        echo.assign(bytes.begin(), bytes.begin() + static_cast<long>(taken));
        return taken;
    }
    SerialWait WaitReadable() override { return SerialWait::Readable; }
    void Wake() override {}
    std::size_t Available() override { return echo.size(); }
    // Hands back as much of the echo as fits and clears all of it, so a later read gets nothing
    // until the next write.
    std::optional<std::size_t> Read(std::span<std::uint8_t> dest) override {
        const std::size_t count = std::min(dest.size(), echo.size());
        std::copy_n(echo.begin(), count, dest.begin());
        echo.clear();
        return count;
    }
    std::vector<std::uint8_t> echo;
};

class EchoPorts : public SerialPorts {
public:
    // Only /dev/ttyUSB0 opens; any other path fails with ENOENT.
    std::unique_ptr<SerialPort> Open(const std::string& path, SerialOpenError& why) override {
        if (path == "/dev/ttyUSB0") return std::make_unique<EchoPort>();
        why = {ENOENT, {}};
        return nullptr;
    }
    std::vector<SerialPortInfo> List() override { return {}; }
};

TEST(Recording, SerialTrafficAsThePortTookIt) {
    Recorded run;
    RecordingSerialPorts ports(std::make_unique<EchoPorts>(), run.recording);
    SerialOpenError why;
    // The failed open is recorded with its error name as the outcome.
    EXPECT_EQ(ports.Open("/dev/ttyUSB9", why), nullptr);
    EXPECT_EQ(why.error, ENOENT);
    {
        auto port = ports.Open("/dev/ttyUSB0", why);
        ASSERT_TRUE(port);
        EXPECT_TRUE(port->Configure(115200));
        const std::vector<std::uint8_t> bytes{0x55, 0xAA, 0x01};
        // Three bytes are offered and the port takes two; the event records the two bytes it took
        // and offered as 3.
        EXPECT_EQ(port->Write(bytes), 2u);
        std::uint8_t dest[8];
        EXPECT_EQ(port->Read(dest), 2u);
    }
    std::vector<std::string> events;
    for (const std::string& line : Lines(run.file)) {
        nlohmann::ordered_json event = nlohmann::ordered_json::parse(line);
        // The header has no "ev" and is skipped.
        if (!event.contains("ev")) continue;
        // The time differs from run to run, so it is dropped; ordered_json keeps the key order, so
        // the dump checks the order of the fields too.
        event.erase("t_us");
        events.push_back(event.dump());
    }
    EXPECT_EQ(events, (std::vector<std::string>{
                          R"({"ev":"serial_open","path":"/dev/ttyUSB9","outcome":"ENOENT"})",
                          R"({"ev":"serial_open","path":"/dev/ttyUSB0","outcome":"ok"})",
                          R"({"ev":"serial_config","path":"/dev/ttyUSB0","baud":115200,"status":"ok"})",
                          R"({"ev":"serial_write","path":"/dev/ttyUSB0","bytes":"55aa","offered":3,"status":"ok"})",
                          R"({"ev":"serial_read","path":"/dev/ttyUSB0","bytes":"55aa","status":"ok"})",
                          R"({"ev":"serial_close","path":"/dev/ttyUSB0"})",
                      }));
}

}  // namespace
}  // namespace orv::platform::record
