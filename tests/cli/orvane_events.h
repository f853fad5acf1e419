// What the command line's end-to-end tests read back: the reports a device was sent
// (from the simulator's trace) and orvane's JSON lines, each checked against the schema.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/models/device_model.h"
#include "tests/cli/orvane_process.h"
#include "tests/support/devsim_trace.h"

namespace orv::testing {

// Every line one JSON object of the documented schema; returns them.
std::vector<nlohmann::json> JsonEvents(const OrvaneRun& run);

// The run's last line: the result of the whole run.
nlohmann::json FinalResult(const OrvaneRun& run);

}  // namespace orv::testing
