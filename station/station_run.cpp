/*
 * Runs the armed job on every unit newly found in a socket, each on its own thread with its own
 * platform and journal. Look tells unplaced nodes once, drops finished units whose socket emptied,
 * and starts a thread for each socket without a unit. On that thread UnitSteps forwards engine
 * events and journals each started step, then one unit entry is recorded. End and the destructor
 * join every thread.
 */
#include "station/station_run.h"

#include <pthread.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/station/unit_job.h"
#include "journal/entry.h"
#include "protocol/device_catalog.h"
#include "protocol/sha256.h"
#include "updater/shell/operation_facts.h"

namespace orv::station {

namespace {

namespace es = engine::station;

// The journal's name of the operation a step runs.
const char* OperationOf(const es::JobStep& step) {
    // std::visit needs an overload for each kind of step, so a step kind with none here fails to
    // compile.
    struct Name {
        const char* operator()(const es::EnterDownloadStep&) const { return journal::operation::EnterDownload; }
        const char* operator()(const es::FlashStep&) const { return journal::operation::Download; }
        const char* operator()(const es::DefaultStep&) const { return journal::operation::ParameterDefault; }
        const char* operator()(const es::ParamsStep&) const { return journal::operation::ParameterSave; }
        const char* operator()(const es::RecordStep&) const { return journal::operation::RecordWrite; }
    };
    return std::visit(Name{}, step.what);
}

journal::DeviceFacts FactsOf(const PlacedUnit& unit) {
    return {std::string(KindName(KindOf(unit.device.kind))),
            VendorProductText({unit.device.vendorId, unit.device.productId}), unit.device.instance};
}

// The station context of the unit's entries; step absent for a unit's entry that passed.
journal::StationFacts StationFactsOf(const es::Job& job, const PlacedUnit& unit, std::optional<std::uint64_t> step) {
    return {unit.slot, unit.device.portPath, job.name, HexOf(job.fileSha256), unit.device.instance, step};
}

// The unit's engine events to the front end's, each step that began journalled when it ends.
class UnitSteps : public es::UnitEvents {
public:
    UnitSteps(const es::Job& job, const PlacedUnit& unit, StationEvents& events, journal::OperationJournal& journal)
        : job(job), unit(unit), events(events), journal(journal) {}

    void Tell(const engine::Notice& notice) override { events.Tell(unit, notice); }
    void Progress(int done, int total) override { events.Progress(unit, done, total); }
    // Every question the engine asks a unit is answered no, without reaching the front end.
    bool Ask(const std::string&, const std::string&) override { return false; }
    void FirmwareLoaded(const RomImage& rom, const std::string& path) override {
        firmware = updater::FirmwareFactsOf(rom, path);
    }

    void StepStarted(std::size_t index, const es::JobStep& step) override {
        // Clearing the firmware here keeps an earlier flash step's facts off a later step's entry.
        started = {index, journal.Now()};
        firmware.reset();
        events.StepStarted(unit, index, step);
    }
    void StepEnded(std::size_t index, const es::JobStep& step, const engine::Result& result) override {
        // A step a cancel kept from starting ran no operation: nothing to journal.
        if (started && started->first == index) {
            journal::Entry entry = journal::EntryOf(result, OperationOf(step), FactsOf(unit), firmware);
            entry.stationJob = StationFactsOf(job, unit, index);
            // Recorded with the start time taken in StepStarted, so the entry spans the step.
            journal.Record(std::move(entry), started->second);
        }
        started.reset();
        events.StepEnded(unit, index, step, result);
    }

private:
    const es::Job& job;
    const PlacedUnit& unit;
    StationEvents& events;
    journal::OperationJournal& journal;
    std::optional<std::pair<std::size_t, std::chrono::milliseconds>> started;
    std::optional<journal::FirmwareFacts> firmware;  // of the running flash step
};

UnitEnd EndOf(const es::Job& job, const es::UnitOutcome& outcome) {
    UnitEnd end;
    for (const es::StepOutcome& step : outcome.steps) end.bytesMoved += step.result.bytesMoved;
    if (outcome.passed) {
        end.passed = true;
        end.result.verdict = engine::Verdict::Success;
        end.text = "all " + std::to_string(job.steps.size()) + " steps succeeded";
        return end;
    }
    const es::StepOutcome& last = outcome.steps.back();
    end.failedStep = last.index;
    end.result = last.result;
    // A run that ended without a failing verdict (no step run) is still no pass.
    if (end.result.Succeeded()) end.result.verdict = engine::Verdict::Failed;
    end.text = engine::OperatorText(end.result);
    return end;
}

}  // namespace

UnitEnd RunStationUnit(const StationSetup& setup, const PlacedUnit& unit, StationEvents& events,
                       const std::atomic<bool>& cancel) {
    const auto platform = setup.platformOfUnit();
    // The journal's clock is the unit platform's; platform is declared first, so it is destroyed
    // after the journal that reads it.
    journal::OperationJournal journal(setup.hooks.journal, setup.hooks.station,
                                      [&clock = platform->clock()] { return clock.now(); });
    journal.SetOperator(setup.login.staff, access::RoleName(setup.login.role));
    journal.SetNotice([&](const std::string& text) { events.JournalProblem(unit, text); });
    UnitSteps steps(setup.job, unit, events, journal);
    const auto unitStarted = journal.Now();
    const es::UnitRun run{setup.job, setup.login.staff, setup.settings, cancel, {}};
    const UnitEnd end = EndOf(setup.job, es::RunUnitJob(*platform, unit.device, run, steps));

    journal::Entry entry;
    entry.operation = journal::operation::StationUnit;
    const journal::DeviceFacts facts = FactsOf(unit);
    entry.deviceKind = facts.kind;
    entry.vendorProduct = facts.vendorProduct;
    entry.instanceId = facts.instanceId;
    // failedStep is absent on a pass, so a passing unit's entry names no step.
    entry.stationJob = StationFactsOf(setup.job, unit, end.failedStep);
    entry.result = end.result.verdict;
    entry.message = end.text;
    entry.bytesMoved = end.bytesMoved;
    // Recorded with the time taken before the job ran, after every step's own entry.
    journal.Record(std::move(entry), unitStarted);
    return end;
}

struct StationRun::Unit {
    Unit(std::string socket, PlacedUnit placed) : socket(std::move(socket)), placed(std::move(placed)) {}
    std::string socket;
    PlacedUnit placed;
    std::atomic<bool> done{false};
    // Members are destroyed in reverse order, so the thread is joined before socket and placed,
    // which it reads, go away.
    std::jthread thread;  // last: joined before the rest goes
};

StationRun::StationRun(StationSetup setup, StationEvents& events, const std::atomic<bool>& cancel)
    : setup(std::move(setup)), events(events), cancel(cancel) {}

StationRun::~StationRun() { End(); }

void StationRun::Look(const SocketView& view) {
    for (const std::string& node : view.unplaced)
        if (told.insert(node).second) events.Unplaced(node);
    // Removing finished units first lets a socket that emptied and refilled between two looks
    // start its new unit in this same pass. Destroying a Unit joins its thread, which by then has
    // set done as its last step.
    units.remove_if([&](const Unit& unit) {
        if (!unit.done || view.units.contains(unit.socket)) return false;
        events.UnitGone(unit.placed.slot);
        return true;
    });
    for (const auto& [socket, device] : view.units) {
        // A socket whose unit still runs, or finished but was not pulled out, gets no second unit.
        if (std::any_of(units.begin(), units.end(), [&](const Unit& unit) { return unit.socket == socket; }))
            continue;
        const std::optional<std::string> slot = setup.job.slots.NameOf(device.portPath);
        // std::list keeps each Unit in place, so the reference the thread captures stays valid as
        // others are added and removed.
        Unit& unit = units.emplace_back(socket, PlacedUnit{slot ? *slot : socket, device});
        int number = 0;
        {
            std::lock_guard lock(mutex);
            number = counts.started++;
        }
        // UnitPlugged is told before the thread starts, so it comes before any of the unit's step
        // events.
        events.UnitPlugged(unit.placed);
        unit.thread = std::jthread([this, &unit] {
            const UnitEnd end = RunStationUnit(setup, unit.placed, events, cancel);
            {
                std::lock_guard lock(mutex);
                ++(end.passed ? counts.passed : counts.failed);
            }
            events.UnitEnded(unit.placed, end);
            // done is set after UnitEnded, so a unit is dropped, and UnitGone told, only after its
            // end was told.
            unit.done = true;
        });
        // A thread's name holds 15 characters.
        const std::string name = ("orv-unit-" + std::to_string(number)).substr(0, 15);
        pthread_setname_np(unit.thread.native_handle(), name.c_str());
    }
}

StationCounts StationRun::End() {
    // Destroying each Unit joins its jthread, so the counts returned include every unit's end.
    units.clear();  // joins
    return Counts();
}

StationCounts StationRun::Counts() const {
    // Unit threads update the counts under this mutex, so the copy is taken under it.
    std::lock_guard lock(mutex);
    return counts;
}

bool StationRun::Busy() const {
    return std::any_of(units.begin(), units.end(), [](const Unit& unit) { return !unit.done; });
}

}  // namespace orv::station
