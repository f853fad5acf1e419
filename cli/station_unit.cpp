/*
 * Runs one station unit from start to finish on a platform of its own. It builds a per-unit
 * operation journal with the login as operator, then hands the job to the engine's unit runner
 * with a UnitLines listener. UnitLines shows notices and progress under the unit's name and writes
 * a line at each step's start and end. It also journals each step that actually started, timed
 * from that start. After the run, one StationUnit entry and one result event sum up the unit,
 * taken from the last step outcome when the unit failed.
 */
#include "cli/station_unit.h"

#include <optional>

#include "cli/station_journal.h"
#include "cli/utility_link.h"
#include "engine/station/unit_job.h"
#include "journal/entry.h"
#include "journal/operation_journal.h"
#include "platform/platform.h"
#include "protocol/device_catalog.h"
#include "protocol/ini_file.h"
#include "protocol/usb_settings.h"

namespace orv::cli {

namespace {

namespace station = engine::station;

// The journal's name of the operation a step runs.
const char* OperationOf(const station::JobStep& step) {
    // One overload per step kind. std::visit will not compile if a step alternative lacks one, so
    // a new step kind needs a journal operation name here.
    struct Name {
        const char* operator()(const station::EnterDownloadStep&) const { return journal::operation::EnterDownload; }
        const char* operator()(const station::FlashStep&) const { return journal::operation::Download; }
        const char* operator()(const station::DefaultStep&) const { return journal::operation::ParameterDefault; }
        const char* operator()(const station::ParamsStep&) const { return journal::operation::ParameterSave; }
        const char* operator()(const station::RecordStep&) const { return journal::operation::RecordWrite; }
    };
    return std::visit(Name{}, step.what);
}

// The device's kind name, its vendor:product text and its instance id, as the journal describes a
// device.
journal::DeviceFacts FactsOf(const StationUnit& unit) {
    return {std::string(KindName(KindOf(unit.device.kind))),
            VendorProductText({unit.device.vendorId, unit.device.productId}), unit.device.instance};
}

// The station context of the unit's entries; step absent for the unit's own entry.
journal::StationFacts StationFactsOf(const station::Job& job, const StationUnit& unit,
                                     std::optional<std::uint64_t> step) {
    // Slot name, port path, job name, the job file hash in hex and the instance; the step index
    // only when given.
    return {unit.name, unit.device.portPath, job.name, HexOf(job.fileSha256), unit.device.instance, step};
}

// The unit's notices and progress under its name, its steps as step lines, and each
// step that began journalled when it ends.
class UnitLines : public station::UnitEvents {
public:
    UnitLines(const station::Job& job, const StationUnit& unit, Output& out, journal::OperationJournal& journal)
        : job(job), unit(unit), out(out), notices(out, unit.name), journal(journal) {}

    void Tell(const engine::Notice& notice) override { notices.Tell(notice); }
    void Progress(int done, int total) override {
        // Position 0 comes when a window hides its bar after a transfer: nothing to say.
        if (total > 0 && done > 0) out.Progress(unit.name, done, total);
    }
    // Every question the engine asks is answered no, so a unit never waits for an answer.
    bool Ask(const std::string&, const std::string&) override { return false; }

    void StepStarted(std::size_t index, const station::JobStep& step) override {
        // Remembers which step began and when, so StepEnded journals it with its own start time.
        started = {index, journal.Now()};
        out.Step(Line(index, step, std::nullopt, {}));
    }
    void StepEnded(std::size_t index, const station::JobStep& step, const engine::Result& result) override {
        // A step a cancel kept from starting ran no operation: nothing to journal.
        if (started && started->first == index) {
            journal::Entry entry = journal::EntryOf(result, OperationOf(step), FactsOf(unit));
            entry.stationJob = StationFactsOf(job, unit, index);
            journal.Record(std::move(entry), started->second);
        }
        // Cleared either way, so a later StepEnded without a matching StepStarted is not
        // journalled against an old start.
        started.reset();
        const ResultEvent told = ResultOf(unit.name, result);
        out.Step(Line(index, step, told.code, result.Succeeded() ? "" : told.text));
    }

private:
    StepEvent Line(std::size_t index, const station::JobStep& step, std::optional<ExitCode> ended,
                   std::string text) const {
        return {unit.name, unit.device.portPath, unit.device.instance,      index, job.steps.size(),
                std::string(station::StepName(step)), ended, std::move(text)};
    }

    const station::Job& job;
    const StationUnit& unit;
    Output& out;
    OutputEvents notices;
    journal::OperationJournal& journal;
    std::optional<std::pair<std::size_t, std::chrono::milliseconds>> started;
};

}  // namespace

ResultEvent RunStationUnit(const station::Job& job, const StationUnit& unit, const StationLogin& login, Output& out,
                           const std::atomic<bool>& cancel) {
    // Each unit has a platform of its own: no link, census or connection is shared
    // between the units' threads.
    const auto platform = platform::makeSystemPlatform();
    const journal::StationHooks hooks = CommandLineStation();
    journal::OperationJournal journal(hooks.journal, hooks.station,
                                      [&clock = platform->clock()] { return clock.now(); });
    journal.SetOperator(login.staff, access::RoleName(login.role));
    // Journal problems appear as warnings under the unit's name; they do not change the unit's
    // result.
    journal.SetNotice([&](const std::string& text) {
        out.Message(unit.name, MessageIcon::Warning, text, journal::kJournalNoticeCaption);
    });
    UnitLines lines(job, unit, out, journal);
    const auto unitStarted = journal.Now();
    // The USB settings are read from the settings file for each unit. The engine also gets the
    // job, the staff identifier and the shared cancel flag.
    const station::UnitRun run{job, login.staff, ReadUsbSettings(IniFile::Load(kSettingsFileName).file), cancel, {}};
    const station::UnitOutcome outcome = station::RunUnitJob(*platform, unit.device, run, lines);

    ResultEvent result{unit.name, ExitCode::Success,
                       "all " + std::to_string(job.steps.size()) + " steps succeeded",
                       {{"slot", unit.name}, {"port_path", unit.device.portPath}, {"instance", unit.device.instance}}};
    // The unit passed only when every step did; otherwise its entry is the failing step's.
    journal::Entry entry;
    entry.operation = journal::operation::StationUnit;
    const journal::DeviceFacts facts = FactsOf(unit);
    entry.deviceKind = facts.kind;
    entry.vendorProduct = facts.vendorProduct;
    entry.instanceId = facts.instanceId;
    entry.stationJob = StationFactsOf(job, unit, std::nullopt);
    if (outcome.passed) {
        entry.result = journal::Result::Success;
        entry.message = result.text;
        journal.Record(std::move(entry), unitStarted);
        return result;
    }
    // On failure, the last step outcome decides the unit's code, text and journal verdict.
    const station::StepOutcome& last = outcome.steps.back();
    const ResultEvent failed = ResultOf(unit.name, last.result);
    // A failing unit never reports Success: if its last step's own verdict maps to success, the
    // code becomes Failed.
    result.code = failed.code == ExitCode::Success ? ExitCode::Failed : failed.code;
    result.text = failed.text;
    result.data["step"] = last.index;
    result.data["kind"] = station::StepName(job.steps[last.index]);
    // The same rule holds for the journal: a success verdict on a failed unit is written as
    // Failed.
    entry.result = last.result.verdict == journal::Result::Success ? journal::Result::Failed : last.result.verdict;
    entry.message = failed.text;
    // The unit's entry names the failing step; in the passing entry the step stays empty.
    entry.stationJob->step = last.index;
    journal.Record(std::move(entry), unitStarted);
    return result;
}

}  // namespace orv::cli
