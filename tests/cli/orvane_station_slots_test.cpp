// orvane station against orvane-devsim on sixteen sockets: units plugged in at seeded
// random moments while it runs, some in normal mode and some already in download mode,
// faults in the middle of some units' jobs. What each unit holds at the end is rebuilt
// from the simulator's trace and held against its lines and its journal entries.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <nlohmann/json.hpp>

#include "protocol/device_catalog.h"
#include "sim/device_bus.h"
#include "tests/cli/orvane_events.h"
#include "tests/cli/orvane_process.h"
#include "tests/cli/station_slots.h"
#include "tests/support/devsim_process.h"
#include "tests/support/scoped_env.h"

namespace orv::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Units are plugged in within this long after the station starts.
constexpr int kPlugSpreadMs = 3000;
// A run that has not told every unit's result by then is ended all the same (and fails).
constexpr auto kRunLimit = 50s;

enum class Fault {
    Unplug,  // pulled out
    Silent,  // answers nothing from then on
    Late,    // every reply after the step's time-out
    Moved,   // pulled out and plugged into the spare socket
};

// A fault and the step it strikes in: at the step's start line, or for a flash at its
// first progress line. Its unit answers slowMs late from its plug on (within every
// time-out), so the step is still under way when the fault comes.
struct FaultPlan {
    Fault fault;
    Step during;
    int slowMs;
    const char* text;  // what the operator is told; nullptr: any text
};

struct SlotsCase {
    const char* name;
    std::vector<Step> steps;
    bool someInDownloadMode;  // a random half of the units is plugged in already in download mode
    std::vector<FaultPlan> faults;  // each on a slot of its own, chosen at random
};

void PrintTo(const SlotsCase& c, std::ostream* os) { *os << c.name; }

const std::vector<Step> kWholeJob{Step::Default, Step::Params, Step::Record, Step::EnterDownload, Step::Flash};

// One socket of the run: its unit, when it is plugged in, what strikes it.
struct SlotPlan {
    bool inDownloadMode = false;
    std::chrono::milliseconds plugAt{0};
    std::optional<FaultPlan> fault;
};

std::vector<SlotPlan> PlanSlots(const SlotsCase& c, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<SlotPlan> slots(kSlotCount);
    for (SlotPlan& slot : slots) {
        slot.plugAt = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, kPlugSpreadMs)(random));
        slot.inDownloadMode = c.someInDownloadMode && random() % 2;
    }
    std::vector<int> order(kSlotCount);
    for (int i = 0; i < kSlotCount; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t i = 0; i < c.faults.size(); ++i) slots[order[i]].fault = c.faults[i];
    return slots;
}

// What a device shows done at the end, rebuilt from the reports it was sent: a touch
// controller until its restart into download mode, the download device after it.
struct Replayed {
    sim::TouchController touch;
    std::unique_ptr<sim::DeviceModel> download;

    sim::DownloadDevice* Download() const { return static_cast<sim::DownloadDevice*>(download.get()); }
};

std::unique_ptr<Replayed> Replay(const std::vector<TraceLine>& trace, int device, bool inDownloadMode) {
    auto replayed = std::make_unique<Replayed>();
    if (inDownloadMode) replayed->download = std::make_unique<sim::DownloadDevice>();
    // The device leaves the bus kRestartLeaves after the request; reports sent until
    // then reach the controller.
    std::optional<std::chrono::milliseconds> leftAt;
    std::unique_ptr<sim::DeviceModel> next;
    for (const TraceLine& line : trace) {
        if (line.device != device || !line.toDevice) continue;
        if (next && line.time >= *leftAt) replayed->download = std::move(next);
        if (replayed->download) {
            replayed->download->onOutputReport(line.bytes);
            continue;
        }
        replayed->touch.onOutputReport(line.bytes);
        if (!next && (next = replayed->touch.TakeDownloadMode())) leftAt = line.time + sim::kRestartLeaves;
    }
    if (next) replayed->download = std::move(next);
    return replayed;
}

std::string InstanceOf(int slot, bool inDownloadMode) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "SIM%04d", slot + 1);
    return InstanceIdText(inDownloadMode ? UsbId{0xDF50, 0xDF50} : UsbId{0x2965, 0x5023}, serial);
}

class OrvaneStationSlots : public ::testing::TestWithParam<SlotsCase> {
protected:
    void SetUp() override {
        journal.emplace("ORVANE_JOURNAL", devsim.dir + "/journal.sqlite");
    }
    void TearDown() override { journal.reset(); }

    std::string Control(const std::string& command) { return devsim.Control(command); }

    // The commands that bring the fault about on the slot's device.
    std::vector<std::string> FaultCommands(int slot, Fault fault) {
        const std::string device = std::to_string(slot);
        switch (fault) {
        case Fault::Unplug: return {"unplug " + device};
        case Fault::Silent: return {"silent " + device};
        case Fault::Late: return {"late " + device + " 5000"};
        case Fault::Moved: return {"unplug " + device, "replug " + device + " port=" + kSpareSocket, "answer " + device};
        }
        return {};
    }

    DevsimProcess devsim;
    std::optional<ScopedEnv> journal;  // this test's own journal
};

TEST_P(OrvaneStationSlots, EveryUnitEndsAsItsDeviceSaysAndTheJournalRecords) {
    const SlotsCase& c = GetParam();
    const unsigned seed = TestSeed();
    const std::string seedText = "seed " + std::to_string(seed) + " (ORV_TEST_SEED=" + std::to_string(seed) + " repeats the run)";
    SCOPED_TRACE(seedText);
    const std::vector<SlotPlan> slots = PlanSlots(c, seed);

    // Every device on the bus from the start under its slot's number, pulled out until
    // its moment comes.
    std::vector<std::string> devices;
    for (int slot = 0; slot < kSlotCount; ++slot)
        devices.push_back(std::string(slots[slot].inDownloadMode ? "download" : "touch") + ":port=" + PortOf(slot));
    ASSERT_TRUE(devsim.Start(devices));
    for (int slot = 0; slot < kSlotCount; ++slot) {
        ASSERT_EQ(Control("unplug " + std::to_string(slot)), "ok\n");
        if (slots[slot].fault) {
            ASSERT_EQ(Control("late " + std::to_string(slot) + " " + std::to_string(slots[slot].fault->slowMs)), "ok\n");
        }
    }
    WriteCredentials(devsim.dir);
    const StationJob job = WriteStationJob(devsim.dir, c.steps, seed);
    const std::size_t moved = std::count_if(c.faults.begin(), c.faults.end(),
                                            [](const FaultPlan& plan) { return plan.fault == Fault::Moved; });
    const std::size_t expectedResults = kSlotCount + moved;

    std::mutex mutex;
    std::condition_variable told;
    std::size_t results = 0;
    std::atomic<int> station{0};
    std::set<std::string> struck;  // slots whose fault came
    const auto started = std::chrono::steady_clock::now();
    std::jthread plugger([&](std::stop_token stop) {
        SCOPED_TRACE(seedText);
        std::vector<int> order(kSlotCount);
        for (int i = 0; i < kSlotCount; ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return slots[a].plugAt < slots[b].plugAt; });
        for (int slot : order) {
            std::this_thread::sleep_until(started + slots[slot].plugAt);
            if (stop.stop_requested()) return;
            EXPECT_EQ(Control("replug " + std::to_string(slot)), "ok\n") << SlotName(slot);
        }
        // Every unit's result told, or the run's time is up: the summary.
        std::unique_lock lock(mutex);
        told.wait_until(lock, started + kRunLimit, [&] { return results >= expectedResults; });
        EXPECT_EQ(results, expectedResults) << "the run's time is up";
        if (station) ::kill(station, SIGINT);
    });

    const PasswordPipe password(kPassword);
    const OrvaneRun run = RunOrvane(
        {"--json", "station", job.path, "--staff", kStaff, "--password-fd", password.Fd()}, devsim.socketPath,
        devsim.dir,
        [&](const std::string& line, int pid) {
            station = pid;
            const json event = json::parse(line, nullptr, false);
            if (!event.is_object()) return;
            const std::string unit = event.value("device", "");
            for (int slot = 0; slot < kSlotCount; ++slot) {
                const auto& fault = slots[slot].fault;
                if (!fault || unit != SlotName(slot) || struck.contains(unit)) continue;
                const bool strikes = fault->during == Step::Flash
                                         ? event["event"] == "progress"
                                         : event["event"] == "step" && event["phase"] == "started" &&
                                               event["kind"] == StepKind(fault->during);
                if (!strikes) continue;
                struck.insert(unit);
                for (const std::string& command : FaultCommands(slot, fault->fault))
                    EXPECT_EQ(Control(command), "ok\n") << command;
            }
            if (event["event"] == "result" && !unit.empty()) {
                std::lock_guard lock(mutex);
                ++results;
                told.notify_all();
            }
        },
        devsim.dir);
    plugger.request_stop();
    plugger.join();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    RecordProperty("run_ms", static_cast<int>(took.count()));
    std::printf("[ station ] %s: %lld ms\n", c.name, static_cast<long long>(took.count()));
    EXPECT_EQ(struck.size(), c.faults.size()) << "a fault never came";

    // What each unit was told, and what it was journalled as.
    const auto lines = LinesByUnit(JsonEvents(run));
    const OrvaneRun journal =
        RunOrvane({"--json", "journal", "--job", kJobName}, devsim.socketPath, devsim.dir, {}, devsim.dir);
    ASSERT_EQ(journal.exitCode, 0);
    std::vector<json> entries;
    for (const std::string& line : journal.lines)
        if (json entry = json::parse(line); entry.contains("operation")) entries.push_back(std::move(entry));
    const auto bySlot = EntriesBySlot(entries);
    const std::vector<TraceLine> trace = ReadTrace(devsim.tracePath);

    int passed = 0;
    int failed = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const SlotPlan& plan = slots[slot];
        SCOPED_TRACE(SlotName(slot) + (plan.inDownloadMode ? " (download mode)" : " (normal mode)"));
        // A unit is known by its instance identifier only while no other unit of its
        // identity is present when it is plugged in.
        const std::string instance = InstanceOf(slot, plan.inDownloadMode);
        const auto toldInstance = [&](const std::string& name) {
            const auto unit = lines.find(name);
            if (unit == lines.end() || unit->second.results.empty()) return std::string();
            const std::string told = unit->second.results.front()["data"].value("instance", "");
            EXPECT_TRUE(told.empty() || told == instance) << told;
            return told;
        };
        std::vector<UnitExpectation> units{{SlotName(slot), PortOf(slot), toldInstance(SlotName(slot)), {}}};
        if (plan.fault) {
            units.front().failedStep =
                std::find(job.steps.begin(), job.steps.end(), plan.fault->during) - job.steps.begin();
            // Moved, it is a new unit in the spare socket, which gets the whole job.
            if (plan.fault->fault == Fault::Moved) units.push_back({kSpareSocket, kSpareSocket, toldInstance(kSpareSocket), {}});
        }
        std::set<Step> journalled;
        std::size_t reached = 0;  // steps begun by any unit on this device
        for (const UnitExpectation& unit : units) {
            ++(unit.failedStep ? failed : passed);
            ASSERT_TRUE(lines.contains(unit.name)) << unit.name << " told nothing";
            const UnitLines& told = lines.at(unit.name);
            ExpectUnitLines(told, unit, job);
            const std::string text = told.results.empty() ? "" : told.results.front()["text"].get<std::string>();
            if (unit.failedStep && plan.fault->text) {
                EXPECT_EQ(text, plan.fault->text);
            }
            const auto own = bySlot.find(unit.name);
            ASSERT_NE(own, bySlot.end()) << unit.name << " has no journal entries";
            ExpectUnitJournal(own->second, unit, job, text);
            const std::set<Step> done = JournalledDone(own->second, job);
            journalled.insert(done.begin(), done.end());
            reached = std::max(reached, unit.failedStep ? *unit.failedStep + 1 : job.steps.size());
        }
        const auto device = Replay(trace, slot, plan.inDownloadMode);
        ExpectDeviceAgrees(DoneOn(plan.inDownloadMode ? nullptr : &device->touch, device->Download(), job), journalled,
                           reached, !units.back().failedStep, job);
    }
    EXPECT_EQ(lines.size(), expectedResults) << "a unit nobody plugged in was told";
    const json summary = FinalResult(run);
    EXPECT_EQ(summary["data"], (json{{"passed", passed}, {"failed", failed}}));
    EXPECT_EQ(run.exitCode == 0, failed == 0) << run.exitCode;
}

INSTANTIATE_TEST_SUITE_P(
    Sixteen, OrvaneStationSlots,
    ::testing::Values(SlotsCase{"TouchUnitsGetTheWholeJob", kWholeJob, false, {}},
                      SlotsCase{"UnitsInEitherModeGetTheFirmware", {Step::EnterDownload, Step::Flash}, true, {}},
                      SlotsCase{"FaultsFailTheirSlotsAlone",
                                kWholeJob,
                                false,
                                {{Fault::Late, Step::Params, 250, "Please Connect Device First~"},
                                 {Fault::Silent, Step::Record, 250, "Please Connect Device First~"},
                                 {Fault::Unplug, Step::Flash, 20, "The data packet error!!!"}}},
                      SlotsCase{"AUnitMovedToAnotherSocketFailsItsSlotAlone",
                                kWholeJob,
                                false,
                                {{Fault::Moved, Step::Params, 250, nullptr}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::testing
