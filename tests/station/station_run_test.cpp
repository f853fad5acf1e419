// The station's units on the in-process bus: each unit placed by its socket runs the job
// on its own thread and platform; every step and every unit journalled with the station's
// facts, a unit's pass only when all its steps passed; a finished unit pulled out frees
// its slot.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/station/job.h"
#include "platform/forwarding_platform.h"
#include "protocol/sha256.h"
#include "sim/inproc_platform.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"
#include "station/station_run.h"
#include "tests/journal/memory_journal.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/rom_fixtures.h"

namespace orv::station {
namespace {

namespace es = engine::station;

// Every event, in order, as one line each ("A1 step 0 end success").
class EventLog : public StationEvents {
public:
    // Each callback can arrive from a different unit's thread, so every line goes through Add or
    // through the same lock.
    void UnitPlugged(const PlacedUnit& unit) override { Add(unit.slot + " plugged"); }
    void StepStarted(const PlacedUnit& unit, std::size_t index, const es::JobStep&) override {
        // This line has no verdict, which tells a step's start apart from its end, for example "A1
        // step 0" followed by "A1 step 0 success".
        Add(unit.slot + " step " + std::to_string(index));
    }
    void StepEnded(const PlacedUnit& unit, std::size_t index, const es::JobStep&,
                   const engine::Result& result) override {
        // The verdict is written as engine::VerdictText gives it, so a silent unit's first step
        // reads "A2 step 0 not answered".
        Add(unit.slot + " step " + std::to_string(index) + " " + std::string(engine::VerdictText(result.verdict)));
    }
    void UnitEnded(const PlacedUnit& unit, const UnitEnd& end) override {
        // The end record and its line are added under one lock, so ends and lines never disagree
        // about which units have finished.
        std::lock_guard lock(mutex);
        ends.push_back(end);
        // A failure line carries the unit's end text, for example "A2 failed: Please Connect
        // Device First~".
        lines.push_back(unit.slot + (end.passed ? " passed" : " failed: " + end.text));
    }
    void UnitGone(const std::string& slot) override { Add(slot + " gone"); }

    // Units run on their own threads and their lines interleave. This picks out one slot's lines
    // in the order they were logged. The slot is followed by a space so that "A1" would not also
    // match a slot such as "A10".
    std::vector<std::string> Of(const std::string& slot) {
        std::lock_guard lock(mutex);
        std::vector<std::string> own;
        for (const std::string& line : lines)
            if (line.starts_with(slot + " ")) own.push_back(line);
        return own;
    }

    // The fields are public so a test can read ends after the run has ended. Of and the callbacks
    // all take this mutex.
    std::mutex mutex;
    std::vector<std::string> lines;
    std::vector<UnitEnd> ends;

private:
    void Add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
};

// Every job has slot A1 in socket "1-1" and A2 in "1-2", followed by the test's steps. A refusal
// is reported as a test failure first, and then std::get throws bad_variant_access.
es::Job JobOf(const std::string& steps, const std::filesystem::path& file) {
    const std::string text = "name = \"line B\"\ncustomer = \"Northwind\"\n[slots]\nA1 = \"1-1\"\nA2 = \"1-2\"\n" + steps;
    const es::JobReading reading = es::ParseJob(text, file);
    if (const auto* refused = std::get_if<es::JobRefusal>(&reading)) ADD_FAILURE() << refused->Text();
    return std::get<es::Job>(reading);
}

struct Fixture {
    // folder is declared before job, so it exists when job is built from its path here. Moving the
    // members would break this.
    explicit Fixture(const std::string& steps) : job(JobOf(steps, folder.path / "line.orvjob")) {}

    // A station setup is the job, an operator with the top access level, the journal with the
    // station's facts, default USB settings, and a factory that makes each unit's platform. The
    // lambda captures this, so the fixture must outlive any StationRun built from it.
    StationSetup Setup() {
        return {job, {"A. Lindqvist", access::kSuperAdministrator}, {&journal, {"orvane", "test", "bench-7"}, {}},
                UsbSettings{}, // A unit's own platform over the one shared bus, as each unit of a station has.
                [this] { return std::make_unique<platform::ForwardingPlatform>(platform); }};
    }
    // This is the same view a station takes: whatever is on the bus now, grouped by socket.
    SocketView Sockets() { return UnitsBySocket(es::ListPresentDevices(platform, UsbSettings{})); }

    // Only entries carrying station-job facts for this slot are kept, in journal order.
    std::vector<journal::Entry> EntriesOf(const std::string& slot) const {
        std::vector<journal::Entry> own;
        for (const journal::Entry& entry : journal.entries)
            if (entry.stationJob && entry.stationJob->slot == slot) own.push_back(entry);
        return own;
    }

    test::TempFolder folder;
    es::Job job;
    sim::InProcessPlatform platform;
    journal::test::MemoryJournal journal;
    EventLog events;
    // It is passed by reference to the run. None of these tests ever sets it.
    std::atomic<bool> cancel = false;
};

// Two steps that a touch controller passes: defaults, then parameters with usbPoints set to 10.
constexpr const char* kDefaultAndParams =
    "[[step]]\ndo = \"default\"\n[[step]]\ndo = \"params\"\nusbPoints = 10\n";

TEST(StationRun, EachUnitRunsTheJobAndEveryStepAndUnitIsJournalled) {
    Fixture f(kDefaultAndParams);
    f.platform.bus.plug(std::make_unique<sim::TouchController>(), "1-1");
    const sim::DeviceId silent = f.platform.bus.plug(std::make_unique<sim::TouchController>(), "1-2");
    // A2 answers nothing, so its first step fails as not answered, and its second step never
    // starts.
    f.platform.bus.setAnswerMode(silent, sim::AnswerMode::Silent);
    {
        // The inner block ends the run before the logs and the journal are read.
        StationRun run(f.Setup(), f.events, f.cancel);
        run.Look(f.Sockets());
        // End returns the totals once both units are done: 2 started, 1 passed (A1) and 1 failed
        // (A2).
        const StationCounts counts = run.End();
        EXPECT_EQ(counts.started, 2);
        EXPECT_EQ(counts.passed, 1);
        EXPECT_EQ(counts.failed, 1);
    }
    EXPECT_EQ(f.events.Of("A1"), (std::vector<std::string>{"A1 plugged", "A1 step 0", "A1 step 0 success",
                                                             "A1 step 1", "A1 step 1 success", "A1 passed"}));
    EXPECT_EQ(f.events.Of("A2"), (std::vector<std::string>{"A2 plugged", "A2 step 0", "A2 step 0 not answered",
                                                             "A2 failed: Please Connect Device First~"}));

    // Passed: its two steps, then the unit's entry with the steps' bytes and no step.
    const auto passed = f.EntriesOf("A1");
    // Two step entries and then the unit's own entry.
    ASSERT_EQ(passed.size(), 3u);
    EXPECT_EQ(passed[0].operation, "params default");
    EXPECT_EQ(passed[1].operation, "params set");
    EXPECT_EQ(passed[2].operation, "station unit");
    EXPECT_EQ(passed[2].result, journal::Result::Success);
    EXPECT_FALSE(passed[2].stationJob->step);
    EXPECT_GT(passed[2].bytesMoved, 0u);
    // The unit's entry adds up its steps' bytes, so it equals step 0's bytes plus step 1's.
    EXPECT_EQ(passed[2].bytesMoved, passed[0].bytesMoved + passed[1].bytesMoved);
    for (const journal::Entry& entry : passed) {
        EXPECT_EQ(entry.stationJob->portPath, "1-1");
        EXPECT_EQ(entry.stationJob->jobName, "line B");
        // Each entry names the job by the hex SHA-256 of the job file as it was parsed.
        EXPECT_EQ(entry.stationJob->jobSha256, HexOf(f.job.fileSha256));
        EXPECT_EQ(entry.operatorId, "A. Lindqvist");
    }

    // Failed: the failing step, then the unit's entry naming that step with its verdict and text.
    const auto failed = f.EntriesOf("A2");
    // Only the failing step 0 and the unit's entry appear, because step 1 never ran.
    ASSERT_EQ(failed.size(), 2u);
    EXPECT_EQ(failed[1].operation, "station unit");
    EXPECT_EQ(failed[1].result, journal::Result::NotAnswered);
    EXPECT_EQ(failed[1].stationJob->step, 0u);
    EXPECT_EQ(failed[1].message, "Please Connect Device First~");
    // There is one UnitEnd for each unit that ran.
    ASSERT_EQ(f.events.ends.size(), 2u);
}

TEST(StationRun, AFlashStepIsJournalledWithItsFirmware) {
    // A 3000-byte raw image is written outside the job's folder. The step names it by its absolute
    // path and pins its SHA-256.
    const test::Bytes file = test::RawFile(3000);
    test::TempFolder folder;
    std::ofstream(folder.path / "panel.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    Fixture f("[[step]]\ndo = \"flash\"\nfile = \"" + (folder.path / "panel.bin").string() + "\"\nsha256 = \"" +
              Sha256Hex(file) + "\"\n");
    // A device already in download mode, placed in socket "1-1", which makes it slot A1.
    f.platform.bus.plug(std::make_unique<sim::DownloadDevice>(), "1-1");
    StationRun run(f.Setup(), f.events, f.cancel);
    run.Look(f.Sockets());
    run.End();

    const auto entries = f.EntriesOf("A1");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].operation, "flash");
    EXPECT_EQ(entries[0].result, journal::Result::Success);
    ASSERT_TRUE(entries[0].firmware);
    EXPECT_EQ(entries[0].firmware->fileName, "panel.bin");
    EXPECT_EQ(entries[0].firmware->size, file.size());
    EXPECT_EQ(entries[0].firmware->sha256, Sha256Hex(file));
    // With a single step, the unit's bytes are just the flash step's bytes.
    EXPECT_EQ(entries[1].bytesMoved, entries[0].bytesMoved);
}

TEST(StationRun, AFinishedUnitPulledOutFreesItsSlotForTheNext) {
    Fixture f(kDefaultAndParams);
    const sim::DeviceId unit = f.platform.bus.plug(std::make_unique<sim::TouchController>(), "1-1");
    StationRun run(f.Setup(), f.events, f.cancel);
    run.Look(f.Sockets());
    while (run.Busy()) std::this_thread::yield();
    run.Look(f.Sockets());  // still in its socket: not run again
    EXPECT_EQ(run.Counts().started, 1);

    // Once the unit is out of its socket, the next Look reports "A1 gone" and frees the slot.
    f.platform.bus.unplug(unit);
    run.Look(f.Sockets());
    // It goes back into the same socket, so the next Look starts slot A1 again.
    f.platform.bus.replug(unit);
    run.Look(f.Sockets());
    run.End();
    EXPECT_EQ(run.Counts().started, 2);
    EXPECT_EQ(run.Counts().passed, 2);
    const auto lines = f.events.Of("A1");
    // The first run wrote six lines (plugged, two starts, two ends, passed), at indexes 0 to 5. So
    // index 6 is the removal and index 7 is the second plug.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[6], "A1 gone");
    EXPECT_EQ(lines[7], "A1 plugged");
}

}  // namespace
}  // namespace orv::station
