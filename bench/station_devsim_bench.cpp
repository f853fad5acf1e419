// orvane station --once with a one-step flash job on 16 download devices of
// orvane-devsim against the same run on one of them: station_hidraw_bench's figure on
// the simulator's socket, where a report costs the simulator one read and one write
// instead of umockdev's round trips. Every device answers 1 ms late, as a full-speed USB
// device's interrupt exchange takes about a frame. The floor is the one-unit run,
// alternating with the 16-unit one; on standard error the CPU of orvane and of
// orvane-devsim.
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/download_figures.h"
#include "bench/support/station_rig.h"
#include "bench/support/table_row.h"
#include "tests/support/devsim_process.h"

namespace orv::bench {
namespace {

constexpr int kRounds = 5;
constexpr int kUnits = 16;
constexpr std::size_t kFirmwareBytes = 60000;

// The station run on `units` download devices, in sockets 1-1, 1-2, ...; devsimCpu is
// what the simulator took, from its start to its end.
StationTimes TimedStation(StationRig& rig, const std::string& job, int units, double& devsimCpu) {
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    testing::DevsimProcess devsim(testing::DevsimTrace::Off);
    std::vector<std::string> devices;
    for (int unit = 1; unit <= units; ++unit) devices.push_back("download:port=1-" + std::to_string(unit));
    if (!devsim.Start(devices)) return {};
    for (int unit = 0; unit < units; ++unit)
        if (!devsim.Control("late " + std::to_string(unit) + " 1").starts_with("ok")) return {};
    const StationTimes times = rig.TimedOnce(job, units, devsim.socketPath);
    devsim.Terminate();
    devsimCpu = CpuSeconds(RUSAGE_CHILDREN) - before - times.orvaneCpu;
    return times;
}

int Run() {
    StationRig rig;
    const std::string job = rig.WriteFlashJob(kFirmwareBytes);
    std::vector<double> one, all, oneCpu, allCpu;
    for (int round = 0; round < kRounds; ++round) {
        double singleDevsim = 0, manyDevsim = 0;
        const StationTimes single = TimedStation(rig, job, 1, singleDevsim);
        const StationTimes many = TimedStation(rig, job, kUnits, manyDevsim);
        if (single.wall < 0 || many.wall < 0) return 1;
        one.push_back(single.wall);
        all.push_back(many.wall);
        oneCpu.push_back(single.orvaneCpu);
        allCpu.push_back(many.orvaneCpu / kUnits);
        std::fprintf(stderr,
                     "round %d: 1 unit %.3f s (CPU orvane %.2f s, devsim %.2f s); %d units %.3f s (CPU orvane %.2f "
                     "s, devsim %.2f s: %.2f cores busy)\n",
                     round, single.wall, single.orvaneCpu, singleDevsim, kUnits, many.wall, many.orvaneCpu,
                     manyDevsim, (many.orvaneCpu + manyDevsim) / many.wall);
    }
    PrintRow("orvane station --once, flash job, 16 units against 1 (devsim, 1 ms replies)", Median(all), Median(one),
             "s", "<= 1.3x");
    PrintRow("orvane station CPU per unit, 16 units against 1 (devsim)", Median(allCpu), Median(oneCpu), "s", "flat");
    return 0;
}

}  // namespace
}  // namespace orv::bench

int main() { return orv::bench::Run(); }
