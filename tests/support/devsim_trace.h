// Reading the simulator's trace file (--trace) in end-to-end tests.
#pragma once

#include <string>
#include <vector>

#include "sim/models/device_model.h"

namespace orv::testing {

// The reports the programs sent to one device, in order.
std::vector<sim::Report> SentTo(const std::string& tracePath, int device);

}  // namespace orv::testing
