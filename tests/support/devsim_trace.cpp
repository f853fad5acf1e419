/*
 * Parses the simulator's trace file into TraceLine records, one for each line that begins with
 * seconds, a device number and a direction character; SentTo keeps only the reports sent to one
 * device.
 */
#include "tests/support/devsim_trace.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace orv::testing {

std::vector<TraceLine> ReadTrace(const std::string& tracePath) {
    std::vector<TraceLine> lines;
    std::ifstream trace(tracePath);
    std::string text;
    while (std::getline(trace, text)) {
        std::istringstream words(text);
        double seconds = 0;
        TraceLine line;
        char direction = 0;
        // Lines without those three leading fields are skipped rather than ending the read.
        if (!(words >> seconds >> line.device >> direction)) continue;
        // Seconds are rounded to whole milliseconds, e.g. 1.2345 becomes 1235 ms.
        line.time = std::chrono::milliseconds(std::llround(seconds * 1000));
        line.toDevice = direction == '>';
        unsigned value = 0;
        while (words >> std::hex >> value) line.bytes.push_back(static_cast<std::uint8_t>(value));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<sim::Report> SentTo(const std::string& tracePath, int device) {
    std::vector<sim::Report> sent;
    for (TraceLine& line : ReadTrace(tracePath))
        if (line.device == device && line.toDevice) sent.push_back(std::move(line.bytes));
    return sent;
}

}  // namespace orv::testing
