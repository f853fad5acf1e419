#include "tests/support/devsim_trace.h"

#include <fstream>
#include <sstream>

namespace orv::testing {

std::vector<sim::Report> SentTo(const std::string& tracePath, int device) {
    std::vector<sim::Report> sent;
    std::ifstream trace(tracePath);
    std::string line;
    while (std::getline(trace, line)) {
        std::istringstream words(line);
        double time = 0;
        int id = -1;
        char direction = 0;
        words >> time >> id >> direction;
        if (id != device || direction != '>') continue;
        sim::Report bytes;
        unsigned value = 0;
        while (words >> std::hex >> value) bytes.push_back(static_cast<std::uint8_t>(value));
        sent.push_back(bytes);
    }
    return sent;
}

}  // namespace orv::testing
