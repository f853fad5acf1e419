// orvane station --once with a one-step flash job on 16 units plugged in at once, against
// the same run on one unit: each unit runs on its own thread, so 16 should take little
// longer than one. The units are download devices on virtual hidraw nodes under umockdev,
// served by this process to the orvane child it starts; each answers 1 ms after a report,
// as a full-speed USB device's interrupt exchange takes about a frame. The floor is the
// one-unit run, alternating with the 16-unit one. Beside it the CPU time orvane takes
// per unit, and on standard error what the umockdev rig (this process, serving every
// node's reads, writes and ioctls) takes: on 2 cores the 16 units are bound by the CPU
// the two processes need together. Run it under umockdev-wrapper.
#include <sys/resource.h>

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

using namespace std::chrono_literals;

constexpr int kRounds = 5;
constexpr int kUnits = 16;
constexpr std::size_t kFirmwareBytes = 60000;

// The station run with `units` units plugged in, on a test bed of their own; rigCpu is
// what serving their nodes took this process.
StationTimes TimedStation(StationRig& rig, const std::string& job, int units, double& rigCpu) {
    test::VirtualHidrawBed bed;
    for (int unit = 0; unit < units; ++unit)
        if (bed.Add(std::make_unique<sim::DownloadDevice>(), 1ms).empty()) return {};
    const double before = CpuSeconds(RUSAGE_SELF);
    const StationTimes times = rig.TimedOnce(job, units, "");
    rigCpu = CpuSeconds(RUSAGE_SELF) - before;
    return times;
}

int Run() {
    if (!test::VirtualHidrawBed().Usable()) {
        std::fprintf(stderr, "run this benchmark under umockdev-wrapper\n");
        return 1;
    }
    StationRig rig;
    const std::string job = rig.WriteFlashJob(kFirmwareBytes);
    std::vector<double> one, all, oneCpu, allCpu;
    for (int round = 0; round < kRounds; ++round) {
        double singleRig = 0, manyRig = 0;
        const StationTimes single = TimedStation(rig, job, 1, singleRig);
        const StationTimes many = TimedStation(rig, job, kUnits, manyRig);
        if (single.wall < 0 || many.wall < 0) return 1;
        one.push_back(single.wall);
        all.push_back(many.wall);
        oneCpu.push_back(single.orvaneCpu);
        allCpu.push_back(many.orvaneCpu / kUnits);
        std::fprintf(stderr,
                     "round %d: 1 unit %.3f s (CPU orvane %.2f s, rig %.2f s); %d units %.3f s (CPU orvane %.2f s, "
                     "rig %.2f s: %.2f cores busy)\n",
                     round, single.wall, single.orvaneCpu, singleRig, kUnits, many.wall, many.orvaneCpu, manyRig,
                     (many.orvaneCpu + manyRig) / many.wall);
    }
    PrintRow("orvane station --once, flash job, 16 units against 1 (hidraw under umockdev, 1 ms replies)",
             Median(all), Median(one), "s", "<= 1.3x");
    PrintRow("orvane station CPU per unit, 16 units against 1 (hidraw under umockdev)", Median(allCpu),
             Median(oneCpu), "s", "flat");
    return 0;
}

}  // namespace
}  // namespace orv::bench

int main() {
    ::unsetenv("ORVANE_DEVSIM");  // the system platform: hidraw and udev of the test bed
    return orv::bench::Run();
}
