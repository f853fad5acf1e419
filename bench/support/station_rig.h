// orvane station as a benchmark runs it: a folder with a credential table of its own
// (one super administrator, "boss") and a journal of its own (ORVANE_JOURNAL is set for
// this process), job files written into it, and the run of
// `orvane --json station JOB --staff boss --password-fd N` as a child process whose
// JSON lines the benchmark reads as they come.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/orvane_process.h"
#include "tests/support/temp_folder.h"

namespace orv::bench {

// User and system CPU seconds of this process (RUSAGE_SELF) or of its children waited
// for (RUSAGE_CHILDREN).
double CpuSeconds(int who);

// One timed station run.
struct StationTimes {
    double wall = -1;  // seconds from its start to its end; negative when not every unit passed
    double orvaneCpu = 0;
};

class StationRig {
public:
    StationRig();

    // A job of one flash step with a firmware file of this many bytes beside it.
    std::string WriteFlashJob(std::size_t firmwareBytes);
    std::string WriteJob(const std::string& text);

    // The station on jobFile over orvane-devsim's socket (the system's devices when
    // empty); onLine sees every output line with the station's pid.
    using OnLine = std::function<void(const std::string& line, int pid)>;
    testing::OrvaneRun Run(const std::string& jobFile, const std::vector<std::string>& options,
                           const std::string& devsimSocket, const OnLine& onLine = {});

    // `orvane station --once` on the units present, which must all pass, timed.
    StationTimes TimedOnce(const std::string& jobFile, int units, const std::string& devsimSocket);

private:
    test::TempFolder folder{"orv-station-bench"};

public:
    const std::string dir = folder.path.string();
};

}  // namespace orv::bench
