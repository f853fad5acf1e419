// Reading the simulator's trace file (--trace) in end-to-end tests.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "sim/models/device_model.h"

namespace orv::testing {

// One line of the trace: a report crossing the bus.
struct TraceLine {
    std::chrono::milliseconds time;  // since the simulator started
    int device = -1;
    bool toDevice = false;  // sent by a program; otherwise a reply as it became readable
    sim::Report bytes;
};

// The whole trace, in order.
std::vector<TraceLine> ReadTrace(const std::string& tracePath);

// The reports the programs sent to one device, in order.
std::vector<sim::Report> SentTo(const std::string& tracePath, int device);

}  // namespace orv::testing
