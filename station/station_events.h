// What a front end sees of the station's units: each unit placed by its USB socket, its
// steps, its progress and notices, how it ended, and its socket freed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "access/roles.h"
#include "engine/result.h"
#include "engine/station/job.h"
#include "engine/station/present_devices.h"

namespace orv::station {

// What the operator is told of a device of no known USB socket.
inline constexpr const char* kUnplacedText = "no USB socket is known for this device: it is left alone";

// The login that armed the job, for the production record and the journal.
struct StationLogin {
    std::string staff;
    access::OperatorRole role = access::kNoOperator;
};

// A unit as the station placed it.
struct PlacedUnit {
    std::string slot;  // the job's slot name for its socket, or the port path
    engine::station::PresentDevice device;  // as present when it was plugged in
};

// How a unit's run ended: it passed only when every step succeeded.
struct UnitEnd {
    bool passed = false;
    std::optional<std::size_t> failedStep;  // the step that did not succeed; absent when passed
    engine::Result result;  // of that step; a success with no step when passed
    std::string text;       // "all N steps succeeded", or what the failing step told the operator
    std::uint64_t bytesMoved = 0;  // by all its steps
};

// Called on the unit's own thread, except UnitGone and Unplaced, which come on the
// thread that looks at the sockets.
class StationEvents {
public:
    virtual ~StationEvents() = default;
    virtual void UnitPlugged(const PlacedUnit& unit) { (void)unit; }
    virtual void StepStarted(const PlacedUnit& unit, std::size_t index, const engine::station::JobStep& step) {
        (void)unit, (void)index, (void)step;
    }
    // Transfer progress of the running step: done of total packages.
    virtual void Progress(const PlacedUnit& unit, int done, int total) { (void)unit, (void)done, (void)total; }
    virtual void Tell(const PlacedUnit& unit, const engine::Notice& notice) { (void)unit, (void)notice; }
    virtual void StepEnded(const PlacedUnit& unit, std::size_t index, const engine::station::JobStep& step,
                           const engine::Result& result) {
        (void)unit, (void)index, (void)step, (void)result;
    }
    virtual void UnitEnded(const PlacedUnit& unit, const UnitEnd& end) { (void)unit, (void)end; }
    // A finished unit was pulled out: its slot is free for the next.
    virtual void UnitGone(const std::string& slot) { (void)slot; }
    // A device whose USB socket is unknown is left alone (kUnplacedText); told once per node.
    virtual void Unplaced(const std::string& node) { (void)node; }
    // The journal could not be written (told once per unit).
    virtual void JournalProblem(const PlacedUnit& unit, const std::string& text) { (void)unit, (void)text; }
};

}  // namespace orv::station
