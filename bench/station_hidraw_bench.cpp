// orvane station --once with a one-step flash job on 16 units plugged in at once, against
// the same run on one unit: each unit runs on its own thread, so 16 should take little
// longer than one. The units are download devices on virtual hidraw nodes under umockdev,
// served by this process to the orvane child it starts; each answers 1 ms after a report,
// as a full-speed USB device's interrupt exchange takes about a frame. The floor is the
// one-unit run, alternating with the 16-unit one. Run it under umockdev-wrapper.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/download_figures.h"
#include "bench/support/station_rig.h"
#include "bench/support/table_row.h"
#include "sim/models/updater_devices.h"
#include "tests/support/virtual_hidraw.h"

namespace orv::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRounds = 5;
constexpr int kUnits = 16;
constexpr std::size_t kFirmwareBytes = 60000;

// Seconds from the station's start to its end with `units` units plugged in, each on a
// test bed of its own; negative when a unit did not pass.
double TimedStation(StationRig& rig, const std::string& job, int units) {
    test::VirtualHidrawBed bed;
    for (int unit = 0; unit < units; ++unit)
        if (bed.Add(std::make_unique<sim::DownloadDevice>(), 1ms).empty()) return -1;
    const auto start = Clock::now();
    const testing::OrvaneRun run = rig.Run(job, {"--once"}, "");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (run.exitCode == 0 && StationRig::Passed(run) == units) return seconds;
    std::fprintf(stderr, "station on %d units ended %d: %s\n", units, run.exitCode,
                 run.lines.empty() ? "" : run.lines.back().c_str());
    return -1;
}

int Run() {
    if (!test::VirtualHidrawBed().Usable()) {
        std::fprintf(stderr, "run this benchmark under umockdev-wrapper\n");
        return 1;
    }
    StationRig rig;
    const std::string job = rig.WriteFlashJob(kFirmwareBytes);
    std::vector<double> one, all;
    for (int round = 0; round < kRounds; ++round) {
        one.push_back(TimedStation(rig, job, 1));
        all.push_back(TimedStation(rig, job, kUnits));
        if (one.back() < 0 || all.back() < 0) return 1;
        std::fprintf(stderr, "round %d: 1 unit %.3f s, %d units %.3f s\n", round, one.back(), kUnits, all.back());
    }
    PrintRow("orvane station --once, flash job, 16 units against 1 (hidraw under umockdev, 1 ms replies)",
             Median(all), Median(one), "s", "<= 1.3x");
    return 0;
}

}  // namespace
}  // namespace orv::bench

int main() {
    ::unsetenv("ORVANE_DEVSIM");  // the system platform: hidraw and udev of the test bed
    return orv::bench::Run();
}
