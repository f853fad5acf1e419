// What a recording costs a download: Flashwick's USB download over orvane-devsim with
// the platform wrapped as system_platform.cpp wraps it for ORVANE_RECORD, writing a new
// file in the run's temporary folder, against the same download unrecorded. Rounds
// alternate in one run, each side first in every other round, and each download gets
// a fresh window, so both sides start alike. Prints a
// table row for scripts/bench.sh, and each recorded file's bytes per package on
// standard error. On standard error too, the recording's own cost per package on a HID
// interface that answers at once, steadier than the download's on a busy machine.
#include <QApplication>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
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

// A HID interface that takes every report and answers every read with a full one at once.
class InstantHandle : public platform::HidHandle {
public:
    std::optional<platform::HidIdentity> attributes() override { return platform::HidIdentity{0x2965, 0x5023}; }
    std::optional<platform::HidCaps> capabilities() override { return platform::HidCaps{1, 0xFF00, 65, 65}; }
    platform::HidStatus write(std::span<const std::uint8_t>, std::chrono::milliseconds) override {
        return platform::HidStatus::Ok;
    }
    platform::HidStatus read(std::span<std::uint8_t> dest, std::chrono::milliseconds, std::size_t& length) override {
        length = std::min<std::size_t>(dest.size(), 65);
        for (std::size_t i = 0; i < length; ++i) dest[i] = static_cast<std::uint8_t>(i * 37);
        return platform::HidStatus::Ok;
    }
    platform::HidStatus sendOutputReport(std::span<const std::uint8_t>) override { return platform::HidStatus::Ok; }
};

class InstantHid : public platform::HidBackend {
public:
    std::optional<std::vector<std::string>> listInterfaces() override { return std::vector<std::string>{"instant:0"}; }
    std::unique_ptr<platform::HidHandle> open(const std::string&, platform::HidAccess,
                                              platform::OpenFailure*) override {
        return std::make_unique<InstantHandle>();
    }
};

class InstantPlatform : public platform::ForwardingPlatform {
public:
    using ForwardingPlatform::ForwardingPlatform;
    platform::HidBackend& hid() override { return instant; }

private:
    InstantHid instant;
};

double ThreadCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Microseconds of wall and CPU time per package (a 65-byte report written, one read)
// on platform's instant interface.
std::pair<double, double> InstantPackages(platform::Platform& platform) {
    constexpr int kPackages = 20000;
    auto handle = platform.hid().open("instant:0", platform::HidAccess::ReadWrite);
    std::vector<std::uint8_t> report(65, 0x5A), reply(65);
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuMicros();
    for (int i = 0; i < kPackages; ++i) {
        report[1] = static_cast<std::uint8_t>(i);
        std::size_t length = 0;
        handle->write(report, std::chrono::milliseconds(1000));
        handle->read(reply, std::chrono::milliseconds(1000), length);
    }
    const double wall = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - wallStart).count();
    return {wall / kPackages, (ThreadCpuMicros() - cpuStart) / kPackages};
}

// The recording's own cost a package: recorded against bare on the instant interface,
// alternating, medians of wall and CPU time.
void RecordingAlone(platform::Platform& base, const std::string& dir) {
    InstantPlatform instant(base);
    std::vector<double> wallCost, cpuCost;
    for (int round = 0; round < kRounds; ++round) {
        const std::string file = dir + "/instant" + std::to_string(round) + ".orvrec";
        std::string why;
        auto recording = platform::record::Recording::Create(file, why);
        if (!recording) return void(std::fprintf(stderr, "no recording: %s\n", why.c_str()));
        platform::record::RecordingPlatform wrapped(instant, std::move(recording));
        const auto bare = InstantPackages(instant);
        const auto recorded = InstantPackages(wrapped);
        wallCost.push_back(recorded.first - bare.first);
        cpuCost.push_back(recorded.second - bare.second);
        std::filesystem::remove(file);
    }
    std::fprintf(stderr, "the recording alone, on an interface that answers at once: %.2f us a package, %.2f us of "
                 "CPU (medians; spread %.2f-%.2f us)\n",
                 Median(wallCost), Median(cpuCost), *std::ranges::min_element(wallCost),
                 *std::ranges::max_element(wallCost));
}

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
    RecordingAlone(*plain, devsim.dir);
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
