// The station's units as orvane's lines: each step's start and end, transfer progress,
// the notices under the unit's slot name, and each unit's result line.
#pragma once

#include <mutex>

#include "cli/exit_codes.h"
#include "cli/output.h"
#include "station/station_events.h"

namespace orv::cli {

class StationLines : public station::StationEvents {
public:
    StationLines(const engine::station::Job& job, Output& out) : job(job), out(out) {}

    void StepStarted(const station::PlacedUnit& unit, std::size_t index,
                     const engine::station::JobStep& step) override;
    void Progress(const station::PlacedUnit& unit, int done, int total) override;
    void Tell(const station::PlacedUnit& unit, const engine::Notice& notice) override;
    void StepEnded(const station::PlacedUnit& unit, std::size_t index, const engine::station::JobStep& step,
                   const engine::Result& result) override;
    void UnitEnded(const station::PlacedUnit& unit, const station::UnitEnd& end) override;
    void Unplaced(const std::string& node) override;
    void JournalProblem(const station::PlacedUnit& unit, const std::string& text) override;

    // The units' codes combined: success only when every unit passed.
    ExitCode Code() const;

private:
    const engine::station::Job& job;
    Output& out;
    mutable std::mutex mutex;
    ExitCode code = ExitCode::Success;
};

}  // namespace orv::cli
