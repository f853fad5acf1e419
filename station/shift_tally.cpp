/*
 * Add keeps each named unit's first and last result, and counts runs with no instance as units of
 * their own; Counts derives passed, failed, first-pass yield and hourly rate from those at a given
 * moment.
 */
#include "station/shift_tally.h"

namespace orv::station {

void ShiftTally::Add(const UnitEnd& end, const std::string& instance) {
    // Only a failed run with a Cancelled verdict is skipped; any other failure counts.
    if (!end.passed && end.result.verdict == engine::Verdict::Cancelled) return;
    if (instance.empty()) {
        ++(end.passed ? unnamedPassed : unnamedFailed);
        return;
    }
    const auto [unit, first] = units.try_emplace(instance);
    if (first) unit->second.firstPassed = end.passed;
    unit->second.lastPassed = end.passed;
}

ShiftCounts ShiftTally::Counts(ShiftClock::time_point now) const {
    ShiftCounts counts{unnamedPassed, unnamedFailed, std::nullopt, std::nullopt};
    int firstPassed = unnamedPassed;
    for (const auto& [instance, unit] : units) {
        ++(unit.lastPassed ? counts.passed : counts.failed);
        if (unit.firstPassed) ++firstPassed;
    }
    const int total = counts.passed + counts.failed;
    // For example, unit A failed then passed and B passed: 2 passed, 0 failed, and 1 first pass of
    // 2 units gives a yield of 0.5.
    if (total > 0) counts.firstPassYield = static_cast<double>(firstPassed) / total;
    const std::chrono::duration<double, std::ratio<3600>> hours = now - began;
    if (hours.count() > 0) counts.unitsPerHour = total / hours.count();
    return counts;
}

}  // namespace orv::station
