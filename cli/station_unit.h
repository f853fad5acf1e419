// One unit of `orvane station`: the armed job's steps run on it by the engine's unit
// runner, each step's start and end a line, each step's result journalled as the
// engine operation it is.
#pragma once

#include <atomic>
#include <string>

#include "access/roles.h"
#include "cli/output.h"
#include "engine/station/job.h"
#include "engine/station/present_devices.h"

namespace orv::cli {

struct StationUnit {
    std::string name;  // the job's slot name for its socket, or the port path
    engine::station::PresentDevice device;  // as present when it was plugged in
};

// The login that armed the job, for the production record and the journal.
struct StationLogin {
    std::string staff;
    access::OperatorRole role = access::kNoOperator;
};

// The unit's result: success when every step succeeded, otherwise the code and text of
// the step that did not (data: slot, port_path, instance, and step and kind of that step).
ResultEvent RunStationUnit(const engine::station::Job& job, const StationUnit& unit, const StationLogin& login,
                           Output& out, const std::atomic<bool>& cancel);

}  // namespace orv::cli
