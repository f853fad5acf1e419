// The station window (orvane-station as its main wires it, on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise) logged in with a one-step flash job armed,
// while 16 of orvane-devsim's download devices, each answering 1 ms late, get the
// firmware at once: how long an event posted to the window's thread every 10 ms waits,
// and how long a synthetic click on a tile takes to be answered with its repaint. The
// floor is the same probes on the same window, logged in and armed with every socket
// empty, alternating with the transfers in the same run.
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/table_row.h"
#include "bench/support/window_probes.h"
#include "protocol/sha256.h"
#include "tests/ui/station_bench.h"
#include "ui/qt/font_preload.h"
#include "ui/qt/station_tile.h"

namespace orv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kRounds = 3;
constexpr int kUnits = 16;
constexpr std::size_t kFirmwareBytes = 60000;
constexpr auto kFloorSpan = 3s;
constexpr auto kRoundLimit = 2min;

std::string SlotOf(int unit) { return "S" + std::to_string(unit); }
std::string SocketOf(int unit) { return "1-" + std::to_string(unit); }

// A job of one flash step, a slot for each socket so that every tile is there before
// its unit.
std::string FlashJob(const std::string& dir) {
    std::vector<std::uint8_t> firmware(kFirmwareBytes);
    for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::ofstream(dir + "/firmware.rom", std::ios::binary)
        .write(reinterpret_cast<const char*>(firmware.data()), static_cast<std::streamsize>(firmware.size()));
    std::string job = "name = \"Flash\"\n\n[slots]\n";
    for (int unit = 1; unit <= kUnits; ++unit) job += SlotOf(unit) + " = \"" + SocketOf(unit) + "\"\n";
    return job + "\n[[step]]\ndo = \"flash\"\nfile = \"firmware.rom\"\nsha256 = \"" + Sha256Hex(firmware) + "\"\n";
}

// Runs the window's event loop, as QApplication::exec runs it, until done holds or the
// limit passed; false then.
bool RunWindowUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.exit(0);
    });
    check.start(50ms);
    QTimer::singleShot(limit, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

struct Waits {
    std::vector<double> posted;   // of the event posted every 10 ms
    std::vector<double> clicked;  // of the click on a tile, to the end of its repaint
};

void Append(Waits& into, const Waits& from) {
    into.posted.insert(into.posted.end(), from.posted.begin(), from.posted.end());
    into.clicked.insert(into.clicked.end(), from.clicked.begin(), from.clicked.end());
}

class WindowUnderLoad {
public:
    bool Start() {
        if (!bench.Start({})) return false;
        bench.LogIn("boss", "boss-secret");
        bench.OpenJob(FlashJob(bench.devsim.dir));
        bench.window->show();
        if (!bench.Press("Arm")) {
            std::fprintf(stderr, "the job was not armed: %s\n", bench.Description(QStringLiteral("Refusal")).toStdString().c_str());
            return false;
        }
        return true;
    }

    // The probes while the window looks at empty sockets.
    void Floor(Waits& waits) {
        Probes probes(*bench.window, *Tile(1));
        RunWindowUntil([] { return false; }, kFloorSpan);
        probes.Finish(waits);
    }

    // The probes while every unit gets the firmware; then the units pulled out. False
    // when a unit did not pass.
    bool Transfers(Waits& waits, double& seconds) {
        Probes probes(*bench.window, *Tile(1));
        const auto start = std::chrono::steady_clock::now();
        if (!PlugAll()) return false;
        const bool ended = RunWindowUntil(
            [&] {
                return CountIn(ui::StationTile::State::Pass) + CountIn(ui::StationTile::State::Fail) == kUnits;
            },
            kRoundLimit);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        probes.Finish(waits);
        const int passed = CountIn(ui::StationTile::State::Pass);
        if (!ended || passed != kUnits) {
            std::fprintf(stderr, "%d of %d units passed; %s: %s\n", passed, kUnits, SlotOf(1).c_str(),
                         Tile(1)->Description().toStdString().c_str());
            return false;
        }
        for (const int device : devices) bench.devsim.Control("unplug " + std::to_string(device));
        return RunWindowUntil([&] { return CountIn(ui::StationTile::State::Empty) == kUnits; }, kRoundLimit);
    }

private:
    struct Probes {
        Probes(QObject& window, QWidget& tile) : posted(window), clicked(tile) {}
        void Finish(Waits& waits) { Append(waits, {posted.Finish(), clicked.Finish()}); }
        WindowDelayProbe posted;
        ClickAnswerProbe clicked;
    };

    ui::StationTile* Tile(int unit) const {
        const QString slot = QString::fromStdString(SlotOf(unit));
        for (ui::StationTile* tile : bench.window->findChildren<ui::StationTile*>())
            if (tile->slot() == slot) return tile;
        return nullptr;
    }

    int Count(const std::function<bool(ui::StationTile::State)>& holds) const {
        int count = 0;
        for (int unit = 1; unit <= kUnits; ++unit) count += holds(Tile(unit)->state()) ? 1 : 0;
        return count;
    }
    int CountIn(ui::StationTile::State state) const {
        return Count([state](ui::StationTile::State now) { return now == state; });
    }

    // The units plugged in the first time, put back in their sockets after.
    bool PlugAll() {
        if (!devices.empty()) {
            for (const int device : devices)
                if (!bench.devsim.Control("replug " + std::to_string(device)).starts_with("ok")) return false;
            return true;
        }
        for (int unit = 1; unit <= kUnits; ++unit) {
            const std::string reply = bench.devsim.Control("plug download:port=" + SocketOf(unit));
            if (!reply.starts_with("device ")) {
                std::fprintf(stderr, "plug refused: %s", reply.c_str());
                return false;
            }
            devices.push_back(std::stoi(reply.substr(7)));
            if (!bench.devsim.Control("late " + std::to_string(devices.back()) + " 1").starts_with("ok")) return false;
        }
        return true;
    }

    testing::StationBench bench{testing::DevsimTrace::Off};
    std::vector<int> devices;  // orvane-devsim's numbers
};

void Print(const char* figure, const std::vector<double>& load, const std::vector<double>& floor) {
    PrintRow(std::string(figure) + ", worst", Worst(load), Worst(floor), "ms", "<= 100 ms");
    PrintRow(std::string(figure) + ", 99th percentile", Percentile(load, 0.99), Percentile(floor, 0.99), "ms",
             "<= 100 ms");
}

int Run() {
    WindowUnderLoad window;
    if (!window.Start()) return 1;
    Waits load, floor;
    for (int round = 0; round < kRounds; ++round) {
        Waits roundFloor, roundLoad;
        window.Floor(roundFloor);
        double seconds = 0;
        if (!window.Transfers(roundLoad, seconds)) return 1;
        std::fprintf(stderr,
                     "round %d: %d units in %.2f s; posted event worst %.1f ms (floor %.1f ms) of %zu; click answer "
                     "worst %.1f ms (floor %.1f ms) of %zu\n",
                     round, kUnits, seconds, Worst(roundLoad.posted), Worst(roundFloor.posted), roundLoad.posted.size(),
                     Worst(roundLoad.clicked), Worst(roundFloor.clicked), roundLoad.clicked.size());
        Append(load, roundLoad);
        Append(floor, roundFloor);
    }
    Print("orvane-station window, event posted every 10 ms, 16 units flashing (devsim)", load.posted, floor.posted);
    Print("orvane-station window, click on a tile to its repaint, 16 units flashing (devsim)", load.clicked,
          floor.clicked);
    return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    orv::ui::FontConfigPreload fonts;
    QApplication application(argc, argv);
    fonts.Wait();
    return orv::bench::Run();
}
