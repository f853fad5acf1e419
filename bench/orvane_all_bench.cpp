// orvane flash --all on four download devices against the same flash on one: the
// devices run on their own threads and links, so four should take little longer than
// one. Every device answers 1 ms late, as a full-speed USB device's interrupt
// exchange takes about a frame. The floor is the one-device run of the same binary.
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/download_figures.h"
#include "bench/support/table_row.h"
#include "tests/support/devsim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds one orvane run took; a negative value when it failed.
double TimedRun(const std::string& command) {
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

}  // namespace

int main() {
    using namespace orv::bench;
    orv::testing::DevsimProcess devsim(orv::testing::DevsimTrace::Off);
    if (!devsim.Start({"download", "download", "download", "download"})) return 1;
    for (int device = 0; device < 4; ++device)
        if (!devsim.Control("late " + std::to_string(device) + " 1").starts_with("ok")) return 1;
    const std::string file = devsim.dir + "/firmware.rom";
    {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 60000; ++i) out.put(static_cast<char>(i * 7 + i / 251));
    }
    ::setenv("ORVANE_DEVSIM", devsim.socketPath.c_str(), 1);
    const std::string orvane = std::string(ORV_ORVANE_PATH) + " flash " + file;
    std::vector<double> one, all;
    for (int run = 0; run < 5; ++run) {
        one.push_back(TimedRun(orvane + " --device sim:0 >/dev/null"));
        all.push_back(TimedRun(orvane + " --all >/dev/null"));
        if (one.back() < 0 || all.back() < 0) {
            std::fprintf(stderr, "orvane flash failed\n");
            return 1;
        }
    }
    PrintRow("orvane flash --all, 4 devices against 1 (devsim, 1 ms replies)", Median(all), Median(one), "s",
             "<= 1.3x");
    return 0;
}
