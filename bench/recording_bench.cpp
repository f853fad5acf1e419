// What a recording costs a download: Flashwick's USB download over orvane-devsim with
// the platform wrapped as system_platform.cpp wraps it for ORVANE_RECORD, writing a new
// file in the run's temporary folder, against the same download unrecorded. Rounds
// alternate in one run, each side first in every other round, and each download gets
// a fresh window, so both sides start alike. Prints a
// table row for scripts/bench.sh, and each recorded file's bytes per package on
// standard error.
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/download_figures.h"
#include "bench/support/flashwick_rig.h"
#include "bench/support/table_row.h"
#include "platform/record/recording_platform.h"
#include "platform/sim/sim_link.h"
#include "tests/support/devsim_process.h"

namespace orv::bench {
namespace {

constexpr int kRounds = 15;  // of each side

// One download in a fresh window on platform; its host gap per package, 0 when it failed.
double DownloadGap(platform::Platform& platform, const std::string& dir, const std::string& firmware,
                   std::size_t& packages) {
    FlashwickRig rig(platform, dir + "/rovaruzo.ini");
    rig.Start();
    rig.Browse(firmware);
    if (!rig.WaitForDownloadEnabled()) return std::fprintf(stderr, "Download never enabled\n"), 0;
    const DownloadRun run = rig.Download();
    for (const std::string& box : run.boxes) std::fprintf(stderr, "  box: %s\n", box.c_str());
    if (run.steps.empty() || run.boxes.size() != 1 || run.boxes[0].find("Download completed") == std::string::npos)
        return 0;
    packages = run.steps.size();
    return GapMicros(run.steps);
}

void RecordedDownload() {
    testing::DevsimProcess devsim(testing::DevsimTrace::Off);
    if (!devsim.Start({"download"})) return void(std::fprintf(stderr, "orvane-devsim did not start\n"));
    auto plain = platform::makeSimLinkPlatform(devsim.socketPath);
    const std::string firmware = WriteFirmwareFile(devsim.dir);

    std::vector<double> recorded, unrecorded;
    for (int round = 0; round < kRounds; ++round) {
        std::size_t packages = 0;
        const std::string file = devsim.dir + "/round" + std::to_string(round) + ".orvrec";
        const auto recordedRound = [&] {
            std::string why;
            auto recording = platform::record::Recording::Create(file, why);
            if (!recording) return std::fprintf(stderr, "no recording: %s\n", why.c_str()), 0.0;
            platform::record::RecordingPlatform wrapped(*plain, std::move(recording));
            return DownloadGap(wrapped, devsim.dir, firmware, packages);
        };
        if (round % 2) recorded.push_back(recordedRound());
        unrecorded.push_back(DownloadGap(*plain, devsim.dir, firmware, packages));
        if (round % 2 == 0) recorded.push_back(recordedRound());
        if (unrecorded.back() == 0 || recorded.back() == 0)
            return void(std::fprintf(stderr, "download failed in round %d\n", round));
        const auto bytes = std::filesystem::file_size(file);
        std::fprintf(stderr,
                     "round %d: recorded %.1f us, unrecorded %.1f us; file %ju bytes, %.0f bytes per package (%zu)\n",
                     round, recorded.back(), unrecorded.back(), static_cast<std::uintmax_t>(bytes),
                     static_cast<double>(bytes) / static_cast<double>(packages), packages);
        std::filesystem::remove(file);
    }
    PrintRow("USB package exchange recorded, devsim socket (host gap/package)", Median(recorded),
             Median(unrecorded), "us", "<= 1.1x floor");
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("ORVANE_DEVSIM");
    qunsetenv("ORVANE_RECORD");
    QApplication app(argc, argv);
    orv::bench::RecordedDownload();
    return 0;
}
