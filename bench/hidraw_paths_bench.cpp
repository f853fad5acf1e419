// Flashwick's download and device watch through the hidraw backend, on virtual hidraw
// nodes under umockdev: the whole program path (dialog logic, operations, Qt window
// offscreen) beside a bare client on the same node, in the same run. Run it under
// umockdev-wrapper. Prints table rows for scripts/bench.sh.
#include <QApplication>

#include <cstdio>
#include <string>

#include "bench/support/bare_client.h"
#include "bench/support/download_figures.h"
#include "bench/support/flashwick_rig.h"
#include "bench/support/table_row.h"
#include "bench/support/watch_ticks.h"
#include "platform/linux/linux_platform.h"
#include "sim/models/updater_devices.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_hidraw.h"

namespace orv::bench {
namespace {

constexpr int kRounds = 5;

// A HID interface of another maker: none of Flashwick's searches takes it.
std::unique_ptr<sim::DeviceModel> ForeignInterface(int n) {
    sim::DeviceIdentity id;
    id.vendorId = 0x1234;
    id.productId = static_cast<std::uint16_t>(0x5600 + n);
    return std::make_unique<sim::QuietDevice>(id);
}

int Run() {
    test::VirtualHidrawBed bed;
    if (!bed.Usable()) {
        std::fprintf(stderr, "run this benchmark under umockdev-wrapper\n");
        return 1;
    }
    const std::string node = bed.Add(std::make_unique<sim::DownloadDevice>());
    const test::TempFolder scratch("orv-bench");
    const std::string dir = scratch.path.string();
    auto platform = platform::makeLinuxPlatform();
    FlashwickRig rig(*platform, dir + "/rovaruzo.ini");
    rig.Start();
    rig.Browse(WriteFirmwareFile(dir));
    if (node.empty() || !rig.WaitForDownloadEnabled()) {
        std::fprintf(stderr, "Download never enabled on %s\n", node.c_str());
        return 1;
    }

    std::vector<double> program, bare, windowDelay;
    for (int round = 0; round < kRounds; ++round) {
        auto wire = OpenHidrawWire(node);
        const auto acks = wire ? BareDownload(*wire, kImageBytes) : std::vector<Instant>{};
        wire.reset();
        const DownloadRun run = rig.Download();
        for (const std::string& box : run.boxes) std::fprintf(stderr, "  box: %s\n", box.c_str());
        if (acks.empty() || run.steps.empty()) {
            std::fprintf(stderr, "hidraw download failed\n");
            return 1;
        }
        bare.push_back(GapMicros(acks));
        program.push_back(GapMicros(run.steps));
        windowDelay.push_back(run.worstWindowDelayMs);
        std::fprintf(stderr, "hidraw round %d: program %.1f us, bare %.1f us, window delay %.0f ms\n", round,
                     program.back(), bare.back(), windowDelay.back());
    }
    PrintRow("USB package exchange, hidraw under umockdev (host gap/package)", Median(program), Median(bare), "us",
             "<= 1.2x floor");
    PrintRow("Window delay during USB download, hidraw", Median(windowDelay), 0, "ms", "<= 100 ms");

    for (int interfaces : {1, 8, 32}) {
        // A tick after each new node takes its udev events: the test bed queues only a
        // few for a listener and aborts beyond that, where udevd would not.
        while (bed.Count() < static_cast<std::size_t>(interfaces)) {
            bed.Add(ForeignInterface(static_cast<int>(bed.Count())));
            rig.dialog->OnTimer(updater::kWatchTimer);
        }
        PrintRow("Watch tick CPU, hidraw under umockdev, " + std::to_string(interfaces) + " interfaces",
                 WatchTickCpuMs(rig, 10), 0, "ms", "<= 1 ms, flat");
    }
    return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("ORVANE_DEVSIM");
    QApplication app(argc, argv);
    return orv::bench::Run();
}
