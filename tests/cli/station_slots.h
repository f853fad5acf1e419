// Sixteen sockets of a station, the job their units get, and what each unit must show,
// hold and have journalled at the end of a run: shared by the station runs against
// orvane-devsim and through hidraw.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"

namespace orv::testing {

inline constexpr int kSlotCount = 16;
// A socket the job names no slot for: where a unit moved during its job goes.
inline constexpr const char* kSpareSocket = "1-17";
inline constexpr const char* kJobName = "Panel 55 line B";
inline constexpr const char* kStaff = "boss";
inline constexpr const char* kPassword = "boss-secret";

std::string SlotName(int slot);  // "A1" ... "D4"
std::string PortOf(int slot);    // "1-1" ... "1-16"

// The seed of a run's random choices: ORV_TEST_SEED when set, else a fresh one. The
// caller prints it with every failure (SCOPED_TRACE).
unsigned TestSeed();

enum class Step { EnterDownload, Flash, Default, Params, Record };
const char* StepKind(Step step);       // as the job file and the step lines name it
const char* JournalOperation(Step step);  // as the journal names the operation

// A job file written into a folder, with its firmware file of seeded random bytes.
struct StationJob {
    std::vector<Step> steps;
    std::vector<std::uint8_t> firmware;
    std::string text;
    std::string path;
};
StationJob WriteStationJob(const std::string& folder, std::vector<Step> steps, unsigned seed);
// The operators' table of the runs, readable in folder/credentials.
void WriteCredentials(const std::string& folder);

// The job's steps a unit's device shows done: its touch controller's block as default and
// the job's params leave it, its record written with the job's customer and the staff; in
// download mode (restarted into it, or so from the start) the job's firmware in its flash,
// the transfer stopped. touch: nullptr when it came in download mode; download: nullptr
// while it never was in download mode.
std::set<Step> DoneOn(const sim::TouchController* touch, const sim::DownloadDevice* download, const StationJob& job);

// What one unit of the run is expected to end with.
struct UnitExpectation {
    std::string name;  // its slot, or its socket
    std::string port;
    std::string instance;  // as its result tells it: empty while it cannot be told from another
    std::optional<std::size_t> failedStep;  // nullopt: it passed
};

// The run's lines of one unit: its step lines, in order, and its result.
struct UnitLines {
    std::vector<nlohmann::json> steps;
    std::vector<nlohmann::json> results;  // one, unless the unit was told twice
};
std::map<std::string, UnitLines> LinesByUnit(const std::vector<nlohmann::json>& events);

// The unit's step lines and result say what it is expected to end with: every step up
// to the failing one started and ended in order, a failing step's end line with the
// text its result gives, never a pass for a unit that failed.
void ExpectUnitLines(const UnitLines& lines, const UnitExpectation& unit, const StationJob& job);

// The unit's journal entries (of one slot) say the same: one entry per step it began,
// with its verdict and the station context, then its own entry.
void ExpectUnitJournal(const std::vector<nlohmann::json>& entries, const UnitExpectation& unit,
                       const StationJob& job, const std::string& resultText);

// The steps a unit's entries journal as succeeded.
std::set<Step> JournalledDone(const std::vector<nlohmann::json>& entries, const StationJob& job);

// The device agrees with the journal of the units it was: every step journalled as done
// shows on it, it holds the whole job when its last unit passed, and no step after the
// last one begun (reached: the number of steps begun) reached it.
void ExpectDeviceAgrees(const std::set<Step>& done, const std::set<Step>& journalled, std::size_t reached,
                        bool passed, const StationJob& job);

// The journal's entries of the job, by slot.
std::map<std::string, std::vector<nlohmann::json>> EntriesBySlot(const std::vector<nlohmann::json>& entries);

}  // namespace orv::testing
