// Every device operation of both programs, and one unplug and one silence during each,
// recorded once against the device models (fixtures/NAME.jsonl, with what the windows
// showed and journalled in fixtures/NAME.outcome.json) and replayed here through the
// real windows' logic: the replayed run shows the same boxes and journals the same
// entries, and every recorded exchange is asked for. A byte planted in what the program
// sends stops the replay at that exchange and byte.
//
// ORV_RECORD_REPLAY_FIXTURES=1 records the fixtures again (after a deliberate change of
// what the programs send or show), before replaying them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/flash/flash_operations.h"
#include "journal/entry.h"
#include "link/message_sink.h"
#include "link/reply_wait.h"
#include "platform/forwarding_platform.h"
#include "platform/linux/termios_port.h"
#include "platform/record/recording_platform.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"
#include "sim/replay/replay_device.h"
#include "tests/journal/memory_journal.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/flashwick_fixture.h"
#include "tests/updater/rom_fixtures.h"
#include "ui/dialog/recording_view.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/recording_updater_view.h"
#include "updater/shell/updater_dialog.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::sim::replay {
namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;

enum class Program { Utility, Flashwick };
enum class Fault {
    None,
    Unplug,  // the device leaves right after the operation's first request, its reply unread
    Silent,  // it takes every request of the operation and answers none
};
enum class Unit { Touch, Led, Normal, Download };

// Set on a device model to make it leave the bus after its next request.
struct Unplug {
    bool armed = false;
};

template <typename Model>
class Unpluggable : public Model, public ScriptedDevice {
public:
    explicit Unpluggable(Unplug& unplug) : unplug(unplug) {}
    Aftermath TakeAftermath() override {
        if (!unplug.armed) return {};
        unplug.armed = false;
        return Aftermath{0ms, ScriptedLeave{}};
    }

private:
    Unplug& unplug;
};

std::unique_ptr<DeviceModel> ModelOf(Unit unit, Unplug& unplug) {
    switch (unit) {
    case Unit::Touch: return std::make_unique<Unpluggable<TouchController>>(unplug);
    case Unit::Led: return std::make_unique<Unpluggable<LedController>>(unplug);
    case Unit::Normal: return std::make_unique<Unpluggable<NormalDevice>>(unplug);
    case Unit::Download: break;
    }
    return std::make_unique<Unpluggable<DownloadDevice>>(unplug);
}

struct Session {
    const char* name;  // the fixture's file name, without extension
    Program program;
    Unit unit;
    int button;
    bool firmware = false;  // a firmware file is chosen first
    Fault fault = Fault::None;
    int then = 0;  // a second button, clicked after the device watch ticked for two seconds
};

void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

// What a run showed and journalled: the boxes in order, and each journal entry's facts
// that do not depend on the hour, the folder or the host.
ordered_json OutcomeOf(const std::vector<std::pair<std::string, std::string>>& boxes,
                       const std::vector<journal::Entry>& entries) {
    ordered_json outcome{{"boxes", ordered_json::array()}, {"journal", ordered_json::array()}};
    for (const auto& [caption, text] : boxes) outcome["boxes"].push_back({caption, text});
    for (const journal::Entry& entry : entries) {
        ordered_json line{{"operation", entry.operation},
                          {"result", journal::ResultText(entry.result)},
                          {"message", entry.message},
                          {"bytes_moved", entry.bytesMoved},
                          {"device_kind", entry.deviceKind},
                          {"vendor_product", entry.vendorProduct},
                          {"instance_id", entry.instanceId}};
        if (entry.firmware) line["firmware"] = {entry.firmware->fileName, entry.firmware->sha256};
        outcome["journal"].push_back(line);
    }
    return outcome;
}

// Orvane Utility: the window connects at start, then the operation's button is clicked.
ordered_json RunUtility(platform::Platform& platform, const Session& session, const std::function<void()>& arm) {
    orv::test::TempFolder folder{"replay-utility"};
    journal::test::MemoryJournal memory;
    ui::RecordingView view;
    view.chooserAnswers.push_back((folder.path / "replay.RecLog").string());  // a log capture's file
    utility::CRID_Edezove_DezereDlg dialog{view, platform, utility::SystemCredentialSource(),
                                           journal::StationHooks{&memory, {"Orvane Utility", "1", "station"}, {}}};
    dialog.OnInitDialog();
    arm();
    dialog.OnClicked(session.button);
    std::vector<std::pair<std::string, std::string>> boxes;
    for (const ui::RecordedMessage& message : view.messages) boxes.emplace_back(message.caption, message.text);
    return OutcomeOf(boxes, memory.entries);
}

class NoThreadMessages : public MessageSink {
public:
    void Show(const RomMessage&) override {}
};

// Flashwick: the window starts, the firmware is chosen, the device watch ticks once, then
// the operation's button is clicked.
ordered_json RunFlashwick(platform::Platform& platform, FakeClock& clock, const Session& session,
                          const std::function<void()>& arm) {
    orv::test::TempFolder folder{"replay-flashwick"};
    updater::RecordingUpdaterView view;
    view.SetComboItems(updater::id::Port, updater::test::kPortItems);
    view.SetComboItems(updater::id::Baudrate, updater::test::kBaudItems);
    platform::TermiosPorts ports;
    NoThreadMessages threadMessages;
    ConditionReplyWaiter waiter;
    journal::test::MemoryJournal memory;
    engine::flash::FlashOperations engine{platform, ports, threadMessages, waiter};
    updater::CUSB_DOZ_ARDlg dialog{view, platform, engine, "/nonexistent/rovaruzo.ini",
                                   journal::StationHooks{&memory, {"Flashwick", "test", "station"}, {}}};
    dialog.OnInitDialog();
    if (session.firmware) {
        const std::filesystem::path file = folder.path / "firmware.rom";
        const orv::test::Bytes bytes = orv::test::RawFile(3000);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        view.recorded.chooserAnswers.push_back(file.string());
        dialog.OnClicked(updater::id::Browse);
    }
    clock.advance(500ms);
    dialog.OnTimer(1);
    arm();
    dialog.OnClicked(session.button);
    if (session.then) {
        for (int tick = 0; tick < 20; ++tick) {
            clock.advance(100ms);
            dialog.OnTimer(1);
        }
        dialog.OnClicked(session.then);
    }
    std::vector<std::pair<std::string, std::string>> boxes;
    for (const auto& message : view.recorded.messages) boxes.emplace_back(message.caption, message.text);
    return OutcomeOf(boxes, memory.entries);
}

ordered_json Run(platform::Platform& platform, FakeClock& clock, const Session& session,
                 const std::function<void()>& arm) {
    if (session.program == Program::Utility) return RunUtility(platform, session, arm);
    return RunFlashwick(platform, clock, session, arm);
}

std::filesystem::path FixtureOf(const Session& session, const char* extension) {
    return std::filesystem::path(ORV_REPLAY_FIXTURES) / (std::string(session.name) + extension);
}

// Runs the session against the device models, recorded into file; what it showed.
ordered_json Record(const Session& session, const std::filesystem::path& file) {
    InProcessPlatform models;
    Unplug unplug;
    const DeviceId device = models.bus.plug(ModelOf(session.unit, unplug));
    std::string why;
    // Timed by the bus's fake clock, so that the recorded gaps (a restart's) are the bus's.
    auto recording = platform::record::Recording::Create(file.string(), why, [&models] {
        return std::chrono::duration_cast<std::chrono::microseconds>(models.fakeClock.now());
    });
    if (!recording) throw std::runtime_error(why);
    platform::record::RecordingPlatform recorded(models, recording);
    return Run(recorded, models.fakeClock, session, [&] {
        if (session.fault == Fault::Silent) models.bus.setAnswerMode(device, AnswerMode::Silent);
        if (session.fault == Fault::Unplug) models.bus.withModel(device, [&](DeviceModel&) { unplug.armed = true; });
    });
}

Script ScriptOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string problem;
    auto script = ReadScript(in, problem);
    if (!script) throw std::runtime_error(file.string() + ": " + problem);
    return *script;
}

ordered_json StoredOutcome(const Session& session) {
    std::ifstream in(FixtureOf(session, ".outcome.json"));
    return ordered_json::parse(in);
}

// Replays script on platform's bus (after wrap, when given, wraps the platform).
struct Replay {
    explicit Replay(const Script& script) : referee(script.exchanges) { PlugReplay(platform.bus, script, referee, 1.0); }
    ordered_json Run(const Session& session, platform::Platform* through = nullptr) {
        return replay::Run(through ? *through : platform, platform.fakeClock, session, [] {});
    }
    InProcessPlatform platform;
    Referee referee;
};

namespace uid = utility::id;
namespace fid = updater::id;

constexpr Session kSessions[] = {
    {"utility-save", Program::Utility, Unit::Touch, uid::Save},
    {"utility-default", Program::Utility, Unit::Touch, uid::Default},
    {"utility-switch", Program::Utility, Unit::Touch, uid::PowerSwitch},
    {"utility-record-read", Program::Utility, Unit::Touch, uid::RecordRead},
    {"utility-record-write", Program::Utility, Unit::Touch, uid::RecordWrite},
    {"utility-record-format", Program::Utility, Unit::Touch, uid::RecordFormat},
    {"utility-log-capture", Program::Utility, Unit::Touch, uid::LogRecord},
    {"utility-log-clear", Program::Utility, Unit::Touch, uid::LogClear},
    {"utility-led-set", Program::Utility, Unit::Led, uid::Set},
    {"flashwick-connect", Program::Flashwick, Unit::Normal, fid::Connect},
    {"flashwick-download", Program::Flashwick, Unit::Download, fid::Download, true},
    {"flashwick-erase", Program::Flashwick, Unit::Download, fid::Erase, true},
    {"flashwick-default", Program::Flashwick, Unit::Normal, fid::Default},
    // The device restarts into download mode under the same node, then takes the download.
    {"flashwick-connect-download", Program::Flashwick, Unit::Normal, fid::Connect, true, Fault::None, fid::Download},
};

// Each session as it ran, with an unplug and with silence.
std::vector<Session> AllSessions() {
    static std::vector<std::string> names;  // the sessions' names live as long as the tests
    std::vector<Session> sessions;
    names.reserve(std::size(kSessions) * 2);
    for (const Session& session : kSessions) {
        sessions.push_back(session);
        for (const auto& [fault, suffix] : {std::pair{Fault::Unplug, "-unplug"}, std::pair{Fault::Silent, "-silent"}}) {
            Session faulty = session;
            faulty.fault = fault;
            faulty.name = names.emplace_back(std::string(session.name) + suffix).c_str();
            sessions.push_back(faulty);
        }
    }
    return sessions;
}

class ReplayedSession : public ::testing::TestWithParam<Session> {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("ORV_RECORD_REPLAY_FIXTURES")) return;
        for (const Session& session : AllSessions()) {
            const auto file = FixtureOf(session, ".jsonl");
            std::filesystem::remove(file);
            const ordered_json outcome = Record(session, file);
            std::ofstream(FixtureOf(session, ".outcome.json")) << outcome.dump(2) << '\n';
        }
    }
};

TEST_P(ReplayedSession, ShowsAndJournalsWhatTheRecordedRunDid) {
    const Session& session = GetParam();
    const ordered_json recorded = StoredOutcome(session);
    ASSERT_FALSE(recorded["journal"].empty()) << "every operation journals its outcome";

    const Script script = ScriptOf(FixtureOf(session, ".jsonl"));
    Replay replay(script);
    EXPECT_EQ(replay.Run(session).dump(2), recorded.dump(2));
    EXPECT_FALSE(replay.referee.Stopped()) << replay.referee.Summary();
    EXPECT_EQ(replay.referee.Done(), script.exchanges) << replay.referee.Summary();
    EXPECT_GT(script.exchanges, 0);
}

// Recording the session now still shows what the fixture's run showed: the fixture is
// the program's present behaviour, not a stale one.
TEST_P(ReplayedSession, RecordingItAgainShowsTheSame) {
    const Session& session = GetParam();
    orv::test::TempFolder folder{"replay-again"};
    EXPECT_EQ(Record(session, folder.path / "again.jsonl").dump(2), StoredOutcome(session).dump(2));
}

INSTANTIATE_TEST_SUITE_P(Operations, ReplayedSession, ::testing::ValuesIn(AllSessions()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// A platform whose program sends one byte other than it would: byte `at` of its
// `nth` report (from 1) is flipped.
class PlantedByte : public platform::ForwardingPlatform, public platform::HidBackend {
public:
    PlantedByte(platform::Platform& inner, int nth, std::size_t at) : ForwardingPlatform(inner), nth(nth), at(at) {}

    platform::HidBackend& hid() override { return *this; }
    std::optional<std::vector<std::string>> listInterfaces() override { return inner.hid().listInterfaces(); }
    std::optional<std::uint64_t> changeCount() override { return inner.hid().changeCount(); }
    std::string portPath(const std::string& path) override { return inner.hid().portPath(path); }
    std::unique_ptr<platform::HidHandle> open(const std::string& path, platform::HidAccess access,
                                              platform::OpenFailure* why) override {
        auto handle = inner.hid().open(path, access, why);
        if (!handle) return nullptr;
        return std::make_unique<Handle>(std::move(handle), *this);
    }

    std::uint8_t sent = 0;  // the flipped byte as it went out

private:
    class Handle : public platform::HidHandle {
    public:
        Handle(std::unique_ptr<platform::HidHandle> inner, PlantedByte& plant) : inner(std::move(inner)), plant(plant) {}
        std::optional<platform::HidIdentity> attributes() override { return inner->attributes(); }
        std::optional<platform::HidCaps> capabilities() override { return inner->capabilities(); }
        platform::HidStatus write(std::span<const std::uint8_t> report, std::chrono::milliseconds timeout) override {
            std::vector<std::uint8_t> bytes(report.begin(), report.end());
            if (++plant.reports == plant.nth && plant.at < bytes.size()) plant.sent = bytes[plant.at] ^= 0x01;
            return inner->write(bytes, timeout);
        }
        platform::HidStatus read(std::span<std::uint8_t> dest, std::chrono::milliseconds timeout,
                                 std::size_t& length) override {
            return inner->read(dest, timeout, length);
        }
        platform::HidStatus sendOutputReport(std::span<const std::uint8_t> report) override {
            return inner->sendOutputReport(report);
        }
        bool discardInput() override { return inner->discardInput(); }

    private:
        std::unique_ptr<platform::HidHandle> inner;
        PlantedByte& plant;
    };

    const int nth;
    const std::size_t at;
    int reports = 0;
};

// The recorded request the program's nth write is compared with.
const Exchange& NthRequest(const Script& script, int nth) {
    for (const RecordedNode& node : script.nodes)
        for (const Incarnation& incarnation : node.incarnations)
            for (const Exchange& exchange : incarnation.exchanges)
                if (exchange.number == nth) return exchange;
    throw std::out_of_range("no such exchange");
}

TEST(PlantedByte, StopsTheReplayAtThatExchangeAndByte) {
    struct Case {
        const char* session;
        int nth;
        std::size_t at;
    };
    for (const Case& planted : {Case{"utility-save", 3, 9}, Case{"flashwick-download", 7, 20}}) {
        SCOPED_TRACE(planted.session);
        const Session& session = *std::find_if(std::begin(kSessions), std::end(kSessions),
                                               [&](const Session& s) { return s.name == std::string(planted.session); });
        const Script script = ScriptOf(FixtureOf(session, ".jsonl"));
        Replay replay(script);
        PlantedByte plant(replay.platform, planted.nth, planted.at);
        replay.Run(session, &plant);

        const auto stop = replay.referee.Stop();
        ASSERT_TRUE(stop) << replay.referee.Summary();
        const Exchange& recorded = NthRequest(script, planted.nth);
        EXPECT_EQ(stop->exchange, planted.nth);
        EXPECT_EQ(stop->line, recorded.line);
        EXPECT_EQ(stop->node, "sim:0");
        char expected[64];
        std::snprintf(expected, sizeof expected, "byte %zu sent 0x%02X, recorded 0x%02X", planted.at, plant.sent,
                      recorded.request[planted.at]);
        EXPECT_EQ(stop->text, expected);
        EXPECT_EQ(replay.referee.Done(), planted.nth - 1);
    }
}

}  // namespace
}  // namespace orv::sim::replay
