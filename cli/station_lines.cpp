/*
 * Turns a station run's per-unit events into orvane output. Step starts and ends become step
 * events tagged with slot, port path, instance and the job's step count. Progress and notices go
 * out under the slot name, and each unit gets one result event. UnitEnded also folds each unit's
 * code into a running exit code, guarded by the mutex because unit threads end on their own. Code
 * reads that total once the run is over.
 */
#include "cli/station_lines.h"

#include "cli/utility_link.h"
#include "journal/operation_journal.h"

namespace orv::cli {

namespace {

StepEvent Line(const engine::station::Job& job, const station::PlacedUnit& unit, std::size_t index,
               const engine::station::JobStep& step, std::optional<ExitCode> ended, std::string text) {
    return {unit.slot,   unit.device.portPath, unit.device.instance, index, job.steps.size(),
            std::string(engine::station::StepName(step)), ended, std::move(text)};
}

}  // namespace

void StationLines::StepStarted(const station::PlacedUnit& unit, std::size_t index,
                               const engine::station::JobStep& step) {
    out.Step(Line(job, unit, index, step, std::nullopt, {}));
}

void StationLines::Progress(const station::PlacedUnit& unit, int done, int total) {
    // Position 0 comes when a window hides its bar after a transfer: nothing to say.
    if (total > 0 && done > 0) out.Progress(unit.slot, done, total);
}

void StationLines::Tell(const station::PlacedUnit& unit, const engine::Notice& notice) {
    OutputEvents(out, unit.slot).Tell(notice);
}

void StationLines::StepEnded(const station::PlacedUnit& unit, std::size_t index,
                             const engine::station::JobStep& step, const engine::Result& result) {
    const ResultEvent told = ResultOf(unit.slot, result);
    // A step that succeeded gets empty text, so its line carries only the code. A failed step
    // carries the operator text that ResultOf derived.
    out.Step(Line(job, unit, index, step, told.code, result.Succeeded() ? "" : told.text));
}

void StationLines::UnitEnded(const station::PlacedUnit& unit, const station::UnitEnd& end) {
    ResultEvent result{unit.slot, CodeOf(end.result.verdict), end.text,
                       {{"slot", unit.slot}, {"port_path", unit.device.portPath}, {"instance", unit.device.instance}}};
    // failedStep indexes job.steps, so the result data names both the step's position and its
    // kind.
    if (end.failedStep) {
        result.data["step"] = *end.failedStep;
        result.data["kind"] = engine::station::StepName(job.steps[*end.failedStep]);
    }
    out.Result(result);
    std::lock_guard lock(mutex);
    // Combined merges codes so that one failing unit keeps the total from being Success.
    code = Combined(code, result.code);
}

void StationLines::Unplaced(const std::string& node) {
    out.Message(node, MessageIcon::Warning, station::kUnplacedText, "");
}

void StationLines::JournalProblem(const station::PlacedUnit& unit, const std::string& text) {
    out.Message(unit.slot, MessageIcon::Warning, text, journal::kJournalNoticeCaption);
}

ExitCode StationLines::Code() const {
    std::lock_guard lock(mutex);
    return code;
}

}  // namespace orv::cli
