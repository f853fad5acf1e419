// orvane station in this process through the hidraw backend on a umockdev test bed:
// sixteen touch controllers, each a faked hidraw node answered by the simulator's model
// on its own root hub port, plugged in at seeded random moments while the station runs;
// two of them struck in the middle of their job by their model (pulled out at a frame,
// silent from a frame on). Runs under umockdev-wrapper.
//
// The nodes' udev records are all in the test bed from the start, and a unit comes in
// when its node starts to answer: a node that does not answer the identity requests is
// no unit to the station. Records added while the station runs would send uevents, and
// umockdev aborts the process once the socket of a udev monitor nobody reads is full
// (every unit's platform opens a monitor and reads it only when it lists the devices).
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/cancel.h"
#include "cli/command.h"
#include "cli/station_command.h"
#include "journal/entry_format.h"
#include "journal/journal_store.h"
#include "protocol/device_catalog.h"
#include "sim/device_bus.h"
#include "tests/cli/station_slots.h"
#include "tests/support/testbed_records.h"

namespace orv::testing {
namespace {

using nlohmann::json;
using test::FakeHidraw;
using test::FakeHidrawConfig;
using namespace std::chrono_literals;

constexpr std::uint8_t kTouchReportId = 0x76;
constexpr std::uint8_t kDownloadReportId = 5;
constexpr int kPlugSpreadMs = 3000;
constexpr auto kRunLimit = 50s;
// Frame codes the models are struck at.
constexpr std::uint8_t kSaveCode = 0x6B;
constexpr std::uint8_t kRecordReadyCode = 0x00;
// A slot's nodes: a touch controller's on one interface of the USB device in its port, a
// download device's on the next; each case of the run has the one or the other answer (a
// node pulled out stays dead).
struct Node {
    FakeHidrawConfig config;
    int number;
    int interface;
};

Node NodeOf(int slot, bool download) {
    const int number = (download ? kSlotCount : 0) + slot;
    const std::string devnode = "/dev/hidraw" + std::to_string(number);
    if (download) return {{devnode, 0xDF50, 0xDF50, test::VendorDescriptor(63, true, kDownloadReportId), true}, number, 1};
    return {{devnode, 0x2965, 0x5023, test::VendorDescriptor(63, true, kTouchReportId), true}, number, 0};
}

std::string SerialOf(int slot) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "U%02d", slot + 1);
    return serial;
}

// The root hub and a USB device on each of its ports with both nodes.
class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        bed = umockdev_testbed_new();
        ASSERT_TRUE(umockdev_in_mock_environment()) << "run this test under umockdev-wrapper";
        std::string records = test::RootHubRecord();
        for (int slot = 0; slot < kSlotCount; ++slot) {
            records += test::UsbDeviceRecord(PortOf(slot), NodeOf(slot, false).config, SerialOf(slot).c_str());
            for (bool download : {false, true}) {
                const Node node = NodeOf(slot, download);
                records += test::HidInterfaceRecord(PortOf(slot), node.interface, node.config, node.number);
            }
        }
        GError* error = nullptr;
        if (!umockdev_testbed_add_from_string(bed, records.c_str(), &error)) FAIL() << error->message;
    }
    void TearDown() override {
        if (bed) g_object_unref(bed);
    }

    UMockdevTestbed* bed = nullptr;
};

Environment* const environment =
    static_cast<Environment*>(::testing::AddGlobalTestEnvironment(new Environment));

// How a unit's model is struck: at the nth frame (with a command code, or any) that it
// takes, it is pulled out, or answers nothing from then on.
enum class Strike { Unplug, Silent };
struct StrikePlan {
    Strike strike;
    std::optional<std::uint8_t> code;
    int nth;
    Step failing;      // the job's step that frame belongs to
    const char* text;  // what the operator is told
};

// One unit: a touch controller's or a download device's model behind its faked node.
class HidrawUnit {
public:
    HidrawUnit(int slot, bool inDownloadMode, std::optional<StrikePlan> plan)
        : slot(slot), inDownloadMode(inDownloadMode), plan(plan) {}

    // Its node answers, as the model.
    void Plug() {
        node = std::make_unique<FakeHidraw>(environment->bed, NodeOf(slot, inDownloadMode).config);
        node->SetResponder([this](const test::Bytes& written) { return Answer(written); });
    }
    const sim::TouchController* Touch() const { return inDownloadMode ? nullptr : &touch; }
    const sim::DownloadDevice* Download() const { return inDownloadMode ? &download : nullptr; }
    bool Struck() {
        std::lock_guard hold(lock);
        return struck;
    }

    const int slot;
    const bool inDownloadMode;
    const std::optional<StrikePlan> plan;

private:
    std::vector<test::Bytes> Answer(const test::Bytes& written) {
        std::unique_lock hold(lock);
        if (plan && !struck && (!plan->code || (written.size() > 3 && written[3] == *plan->code)) &&
            ++seen == plan->nth)
            struck = true;
        if (struck) {
            hold.unlock();
            if (plan->strike == Strike::Unplug) node->Unplug();
            return {};
        }
        return inDownloadMode ? download.onOutputReport(written) : touch.onOutputReport(written);
    }

    std::mutex lock;
    sim::TouchController touch;
    sim::DownloadDevice download;
    int seen = 0;
    bool struck = false;
    std::unique_ptr<FakeHidraw> node;
};

// A folder of the run's own: job, firmware, credentials, journal.
struct Folder {
    Folder() {
        std::string name = (std::filesystem::temp_directory_path() / "orvane-station-hidraw-XXXXXX").string();
        path = ::mkdtemp(name.data()) ? name : "";
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

// orvane station parsed and run as orvane's main does, on a thread of its own, its JSON
// lines handed to onEvent as they come; the exit code.
int RunStation(const std::vector<std::string>& args, const utility::CredentialSource& credentials,
               const std::function<void(const json&)>& onEvent) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    std::FILE* writing = ::fdopen(ends[1], "w");
    std::setvbuf(writing, nullptr, _IOLBF, 0);
    int exitCode = -1;
    std::thread station([&] {
        {
            cli::Session session;
            session.json = true;
            session.credentials = credentials;
            session.out = std::make_unique<cli::Output>(cli::OutputForm::Json, writing);
            CLI::App app;
            cli::RegisterStationCommand(app, session);
            std::vector<std::string> words{"orvane"};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            try {
                app.parse(static_cast<int>(argv.size()), argv.data());
                exitCode = static_cast<int>(session.exit);
            } catch (const CLI::ParseError&) {
                exitCode = static_cast<int>(cli::ExitCode::Usage);
            }
        }
        std::fclose(writing);
    });
    std::FILE* reading = ::fdopen(ends[0], "r");
    char* buffer = nullptr;
    std::size_t capacity = 0;
    while (::getline(&buffer, &capacity, reading) > 0) {
        const json event = json::parse(buffer, nullptr, false);
        EXPECT_TRUE(event.is_object()) << buffer;
        if (event.is_object()) onEvent(event);
    }
    std::free(buffer);
    std::fclose(reading);
    station.join();
    return exitCode;
}

// The journal's entries of the job, as `orvane journal --json --job` writes them.
std::vector<json> JobEntries(const std::string& file) {
    journal::JournalStore store(file);
    const auto entries = store.Read({"", "", "", kJobName});
    EXPECT_TRUE(entries) << store.Problem();
    std::ostringstream lines;
    if (entries) journal::WriteJsonLines(lines, *entries);
    std::vector<json> parsed;
    std::istringstream text(lines.str());
    for (std::string line; std::getline(text, line);) parsed.push_back(json::parse(line));
    return parsed;
}

struct HidrawCase {
    const char* name;
    std::vector<Step> steps;
    bool inDownloadMode;  // every unit comes in download mode; else as a touch controller
    std::vector<StrikePlan> strikes;  // each on a slot of its own, chosen at random
};

void PrintTo(const HidrawCase& c, std::ostream* os) { *os << c.name; }

class OrvaneStationHidraw : public ::testing::TestWithParam<HidrawCase> {};

TEST_P(OrvaneStationHidraw, SixteenUnitsComingInWhileItRunsEachEndAsTheirModelsSay) {
    const HidrawCase& c = GetParam();
    ::unsetenv("ORVANE_DEVSIM");  // the system platform: hidraw and udev of the test bed
    const unsigned seed = TestSeed();
    const std::string seedText = "seed " + std::to_string(seed) + " (ORV_TEST_SEED=" + std::to_string(seed) + " repeats the run)";
    SCOPED_TRACE(seedText);
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string journalFile = folder.path + "/journal.sqlite";
    ::setenv("ORVANE_JOURNAL", journalFile.c_str(), 1);
    WriteCredentials(folder.path);
    const StationJob job = WriteStationJob(folder.path, c.steps, seed);

    std::mt19937 random(seed);
    std::vector<int> order(kSlotCount);
    for (int i = 0; i < kSlotCount; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    std::vector<std::unique_ptr<HidrawUnit>> units;
    std::vector<std::chrono::milliseconds> plugAt;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        std::optional<StrikePlan> plan;
        for (std::size_t i = 0; i < c.strikes.size(); ++i)
            if (order[i] == slot) plan = c.strikes[i];
        units.push_back(std::make_unique<HidrawUnit>(slot, c.inDownloadMode, plan));
        plugAt.push_back(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, kPlugSpreadMs)(random)));
    }

    std::mutex mutex;
    std::condition_variable told;
    int results = 0;
    const auto started = std::chrono::steady_clock::now();
    std::thread plugger([&] {
        SCOPED_TRACE(seedText);
        std::vector<int> byTime = order;
        std::sort(byTime.begin(), byTime.end(), [&](int a, int b) { return plugAt[a] < plugAt[b]; });
        for (int slot : byTime) {
            std::this_thread::sleep_until(started + plugAt[slot]);
            units[slot]->Plug();
        }
        std::unique_lock lock(mutex);
        told.wait_until(lock, started + kRunLimit, [&] { return results >= kSlotCount; });
        EXPECT_EQ(results, kSlotCount) << "the run's time is up";
        cli::CancelRequested() = true;  // Ctrl-C: the summary
    });

    const utility::CredentialSource credentials{folder.path, {}, ::geteuid(), ::geteuid()};
    int passwordPipe[2];
    ASSERT_EQ(::pipe(passwordPipe), 0);
    const std::string password = std::string(kPassword) + "\n";
    ASSERT_EQ(::write(passwordPipe[1], password.data(), password.size()), static_cast<ssize_t>(password.size()));
    ::close(passwordPipe[1]);
    std::vector<json> events;
    const int exitCode = RunStation(
        {"station", job.path, "--staff", kStaff, "--password-fd", std::to_string(passwordPipe[0])}, credentials,
        [&](const json& event) {
            events.push_back(event);
            if (event["event"] == "result" && event["device"] != "") {
                std::lock_guard lock(mutex);
                ++results;
                told.notify_all();
            }
        });
    ::close(passwordPipe[0]);
    plugger.join();
    cli::CancelRequested() = false;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("[ station ] hidraw %s: %lld ms\n", c.name, static_cast<long long>(took.count()));

    const auto lines = LinesByUnit(events);
    const auto bySlot = EntriesBySlot(JobEntries(journalFile));
    int failed = 0;
    for (const auto& unit : units) {
        const std::string name = SlotName(unit->slot);
        SCOPED_TRACE(name + (unit->inDownloadMode ? " (download mode)" : " (normal mode)"));
        EXPECT_EQ(unit->Struck(), unit->plan.has_value()) << "the strike never came";
        ASSERT_TRUE(lines.contains(name)) << name << " told nothing";
        const UnitLines& own = lines.at(name);
        ASSERT_FALSE(own.results.empty());
        const json& result = own.results.front();
        const std::string instance = result["data"].value("instance", "");
        const Node node = NodeOf(unit->slot, unit->inDownloadMode);
        EXPECT_TRUE(instance.empty() || instance == InstanceIdText({node.config.vendorId, node.config.productId},
                                                                   SerialOf(unit->slot)))
            << instance;
        UnitExpectation expected{name, PortOf(unit->slot), instance, {}};
        if (unit->plan) {
            ++failed;
            expected.failedStep = std::find(job.steps.begin(), job.steps.end(), unit->plan->failing) - job.steps.begin();
            EXPECT_EQ(result["text"], std::string(unit->plan->text));
        }
        ExpectUnitLines(own, expected, job);
        ASSERT_TRUE(bySlot.contains(name)) << name << " has no journal entries";
        ExpectUnitJournal(bySlot.at(name), expected, job, result["text"]);
        ExpectDeviceAgrees(DoneOn(unit->Touch(), unit->Download(), job), JournalledDone(bySlot.at(name), job),
                           expected.failedStep ? *expected.failedStep + 1 : job.steps.size(), !expected.failedStep,
                           job);
    }
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kSlotCount)) << "a unit nobody plugged in was told";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["data"], (json{{"passed", kSlotCount - failed}, {"failed", failed}}));
    EXPECT_EQ(exitCode == 0, failed == 0) << exitCode;
    ::unsetenv("ORVANE_JOURNAL");
}

INSTANTIATE_TEST_SUITE_P(
    Sixteen, OrvaneStationHidraw,
    ::testing::Values(
        // Pulled out at the params step's save (default saved first); silent from the
        // record's first command on.
        HidrawCase{"TouchUnitsGetDefaultParamsAndRecord",
                   {Step::Default, Step::Params, Step::Record},
                   false,
                   {{Strike::Unplug, kSaveCode, 2, Step::Params, "failed"},
                    {Strike::Silent, kRecordReadyCode, 1, Step::Record, "Record Failed  :(  \r\nPlease Retry~"}}},
        // Pulled out, and silent, in the middle of the transfer.
        HidrawCase{"UnitsInDownloadModeGetTheFirmware",
                   {Step::EnterDownload, Step::Flash},
                   true,
                   {{Strike::Unplug, std::nullopt, 40, Step::Flash, "The data packet error!!!"},
                    {Strike::Silent, std::nullopt, 60, Step::Flash, "The data packet error!!!"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::testing
