// A shift's counters, from the login that began it to its end: the units that passed
// and failed, units per hour and the first-pass yield. A unit is told by its instance
// identifier: its last run this shift says whether it counts as passed or failed, its
// first run whether it passed first time. A run a cancel ended (Disarm, End shift)
// tested nothing and is not counted.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "station/station_events.h"

namespace orv::station {

using ShiftClock = std::chrono::steady_clock;

struct ShiftCounts {
    int passed = 0;  // units whose last run passed
    int failed = 0;  // units whose last run failed
    std::optional<double> unitsPerHour;    // units counted per hour of the shift; none at its first instant
    std::optional<double> firstPassYield;  // 0 to 1: units whose first run passed, of all units; none without one

    bool operator==(const ShiftCounts&) const = default;
};

class ShiftTally {
public:
    explicit ShiftTally(ShiftClock::time_point began) : began(began) {}

    // instance: the unit's instance identifier; empty, every run is a unit of its own.
    void Add(const UnitEnd& end, const std::string& instance);
    ShiftCounts Counts(ShiftClock::time_point now) const;

private:
    struct Unit {
        bool firstPassed = false;
        bool lastPassed = false;
    };

    ShiftClock::time_point began;
    std::map<std::string, Unit> units;  // by instance identifier
    int unnamedPassed = 0;
    int unnamedFailed = 0;
};

}  // namespace orv::station
