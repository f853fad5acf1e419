// One row of the benchmark table: the program's figure, the floor measured in the
// same run, their ratio and the goal. scripts/bench.sh collects the "ROW" lines.
#pragma once

#include <cstdio>
#include <string>

namespace orv::bench {

inline void PrintRow(const std::string& figure, double program, double floor, const std::string& unit,
                     const std::string& goal) {
    const std::string ratio = floor > 0 ? std::to_string(program / floor).substr(0, 5) + "x" : "-";
    char programText[64], floorText[64];
    std::snprintf(programText, sizeof programText, "%.4g %s", program, unit.c_str());
    if (floor > 0)
        std::snprintf(floorText, sizeof floorText, "%.4g %s", floor, unit.c_str());
    else
        std::snprintf(floorText, sizeof floorText, "-");
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), programText, floorText, ratio.c_str(), goal.c_str());
    std::fflush(stdout);
}

}  // namespace orv::bench
