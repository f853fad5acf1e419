// Flashwick's download and device watch against orvane-devsim: the whole program path
// (dialog logic, operations, Qt window offscreen) beside a bare client on the same
// socket or pseudo-terminal, in the same run. Prints table rows for scripts/bench.sh.
//
//   download_paths_bench [socket] [serial] [watch]   (all three without arguments)
#include <QApplication>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "bench/support/bare_client.h"
#include "bench/support/download_figures.h"
#include "bench/support/flashwick_rig.h"
#include "bench/support/table_row.h"
#include "bench/support/watch_ticks.h"
#include "platform/sim/sim_link.h"
#include "tests/support/devsim_process.h"

namespace orv::bench {
namespace {

// Each socket round runs the bare client and the program once, and the printed rows take medians
// over the rounds.
constexpr int kRounds = 5;
constexpr std::uint32_t kPageLength = 1024;  // the download device's default
// 55 payload bytes travel for every 64 + 64 bytes on the wire at 10 bits a byte, so 55 * 115200 /
// 1280 = 4950 bytes a second, the figure in the serial row's label.
constexpr double kWireLimit = 55.0 * 115200.0 / ((64 + 64) * 10);  // payload bytes a second

// Every message box is echoed to standard error first. The run counts only with at least one step
// and exactly one box containing "Download completed", so no box or a second box fails it.
bool Complete(const DownloadRun& run) {
    for (const std::string& box : run.boxes) std::fprintf(stderr, "  box: %s\n", box.c_str());
    return !run.steps.empty() && run.boxes.size() == 1 && run.boxes[0].find("Download completed") != std::string::npos;
}

void SocketDownload() {
    testing::DevsimProcess devsim(testing::DevsimTrace::Off);
    if (!devsim.Start({"download"})) return void(std::fprintf(stderr, "orvane-devsim did not start\n"));
    auto platform = platform::makeSimLinkPlatform(devsim.socketPath);
    FlashwickRig rig(*platform, devsim.dir + "/rovaruzo.ini");
    rig.Start();
    rig.Browse(WriteFirmwareFile(devsim.dir));
    // The rounds need the program ready to download, so a rig that never enables Download ends the
    // section without a row.
    if (!rig.WaitForDownloadEnabled()) return void(std::fprintf(stderr, "Download never enabled\n"));

    std::vector<double> program, bare, windowDelay;
    for (int round = 0; round < kRounds; ++round) {
        // The bare client gets its own wire each round, and it is released before the program
        // downloads, so the two never talk to the device at the same time.
        auto wire = OpenSocketWire(devsim.socketPath);
        const auto acks = wire ? BareDownload(*wire, kImageBytes) : std::vector<Instant>{};
        wire.reset();
        const DownloadRun run = rig.Download();
        // One failed round abandons the whole section, and no row is printed.
        if (acks.empty() || !Complete(run)) return void(std::fprintf(stderr, "socket download failed\n"));
        bare.push_back(GapMicros(acks));
        program.push_back(GapMicros(run.steps));
        windowDelay.push_back(run.worstWindowDelayMs);
        std::fprintf(stderr, "socket round %d: program %.1f us, bare %.1f us, window delay %.0f ms\n", round,
                     program.back(), bare.back(), windowDelay.back());
    }
    // The bare client's median is the floor column that the program's median is judged against.
    PrintRow("USB package exchange, devsim socket (host gap/package)", Median(program), Median(bare), "us",
             "<= 2x floor");
    // Window delay has no bare counterpart, so 0 goes in the floor column.
    PrintRow("Window delay during USB download, devsim socket", Median(windowDelay), 0, "ms", "<= 100 ms");
}

void SerialDownload() {
    // Two paced download devices: the program opens the first, the bare client the second.
    testing::DevsimProcess devsim(testing::DevsimTrace::Off);
    // Exactly two paced serial devices are required; any other count stops the section.
    if (!devsim.Start({"--serial", "download", "--serial", "download"}) || devsim.serialPorts.size() != 2)
        return void(std::fprintf(stderr, "orvane-devsim did not serve two serial devices\n"));
    const std::string settings = devsim.dir + "/rovaruzo.ini";
    // Only the first pseudo-terminal is written into the settings, which leaves the second to the
    // bare client.
    std::ofstream(settings) << "[COM_PORTS]\nCOM1=" << devsim.serialPorts[0] << "\n";
    auto platform = platform::makeSimLinkPlatform(devsim.socketPath);
    FlashwickRig rig(*platform, settings);
    rig.Start();
    rig.ChoosePort(1);
    rig.Browse(WriteFirmwareFile(devsim.dir));

    // Unlike the socket section, this runs once and keeps the bare wire open during the program's
    // download, since each side has its own device.
    auto wire = OpenSerialWire(devsim.serialPorts[1]);
    const auto acks = wire ? BareDownload(*wire, kImageBytes) : std::vector<Instant>{};
    const DownloadRun run = rig.Download();
    if (acks.empty() || !Complete(run)) return void(std::fprintf(stderr, "serial download failed\n"));
    // Both rates are divided by the 4950 B/s limit, so 4900 B/s reads as about 0.99.
    const double bareShare = PayloadRate(acks, kImageBytes, kPageLength) / kWireLimit;
    const double programShare = PayloadRate(run.steps, kImageBytes, kPageLength) / kWireLimit;
    std::fprintf(stderr, "serial: program %.3f, bare %.3f of %.0f B/s; window delay %.0f ms\n", programShare,
                 bareShare, kWireLimit, run.worstWindowDelayMs);
    PrintRow("Serial download 115200, share of wire limit 4950 B/s", programShare, bareShare, "",
             ">= 0.95, >= 0.98x floor");
}

void SocketWatch() {
    // Each count gets a fresh devsim process and rig: one download device plus interfaces - 1 LED
    // devices, with product ids 0x5601 upward.
    for (int interfaces : {1, 8, 32}) {
        std::vector<std::string> devices{"download"};
        for (int i = 1; i < interfaces; ++i) devices.push_back("led:vid=0x1234,pid=" + std::to_string(0x5600 + i));
        testing::DevsimProcess devsim(testing::DevsimTrace::Off);
        if (!devsim.Start(devices)) return void(std::fprintf(stderr, "orvane-devsim did not start\n"));
        auto platform = platform::makeSimLinkPlatform(devsim.socketPath);
        FlashwickRig rig(*platform, devsim.dir + "/rovaruzo.ini");
        rig.Start();
        PrintRow("Watch tick CPU, devsim socket, " + std::to_string(interfaces) + " interfaces",
                 WatchTickCpuMs(rig, 20), 0, "ms", "<= 1 ms, flat");
    }
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
    // An offscreen window is used unless the caller already chose a Qt platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("ORVANE_DEVSIM");
    QApplication app(argc, argv);
    // Duplicate names collapse in the set, and names other than socket, serial and watch are
    // ignored. With no arguments at all, every section runs.
    std::set<std::string> parts(argv + 1, argv + argc);
    const auto wanted = [&parts](const char* part) { return parts.empty() || parts.count(part); };
    if (wanted("socket")) orv::bench::SocketDownload();
    if (wanted("serial")) orv::bench::SerialDownload();
    if (wanted("watch")) orv::bench::SocketWatch();
    return 0;
}
