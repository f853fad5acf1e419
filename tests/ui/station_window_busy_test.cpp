// The station window stays its operator's while the station is busy: the sockets are
// listed off its thread, so a bus slow to answer does not hold it, and a transfer's
// report of every package reaches it only as often as a tile can show it.
#include <gtest/gtest.h>

#include <QEvent>
#include <QMetaObject>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/forwarding_platform.h"
#include "protocol/sha256.h"
#include "tests/ui/station_bench.h"

namespace orv::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The simulator's bus, whose first listing of interfaces waits at a gate until the test
// opens it (or a few seconds passed, so that a window that waits for it is not held for
// good).
class GatedHid : public platform::HidBackend {
public:
    explicit GatedHid(platform::HidBackend& all) : all(all) {}

    std::optional<std::vector<std::string>> listInterfaces() override {
        {
            std::unique_lock lock(mutex);
            waiting = true;
            opened.wait_for(lock, 3s, [this] { return gateOpen; });
            waiting = false;
            ++listings;
        }
        return all.listInterfaces();
    }
    std::unique_ptr<platform::HidHandle> open(const std::string& path, platform::HidAccess access,
                                              platform::OpenFailure* why) override {
        return all.open(path, access, why);
    }
    std::optional<std::uint64_t> changeCount() override { return all.changeCount(); }
    std::string portPath(const std::string& path) override { return all.portPath(path); }

    // Whether a listing waits at the gate now, and whether one went through it.
    bool Waiting() {
        std::lock_guard lock(mutex);
        return waiting;
    }
    bool Listed() {
        std::lock_guard lock(mutex);
        return listings > 0;
    }
    void Open() {
        std::lock_guard lock(mutex);
        gateOpen = true;
        opened.notify_all();
    }

private:
    platform::HidBackend& all;
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = false;
    bool waiting = false;
    int listings = 0;
};

class GatedBus : public platform::ForwardingPlatform {
public:
    explicit GatedBus(platform::Platform& all) : ForwardingPlatform(all), gated(all.hid()) {}
    platform::HidBackend& hid() override { return gated; }

    GatedHid gated;
};

// Counts the calls posted to an object that reached it.
class PostedCalls : public QObject {
public:
    explicit PostedCalls(QObject& target) { target.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++count;
        return false;
    }
};

TEST(StationWindowBusy, ListingTheSocketsLeavesTheWindowFree) {
    StationBench bench;
    GatedBus* bus = nullptr;
    bench.busOver = [&](platform::Platform& simulator) {
        auto made = std::make_unique<GatedBus>(simulator);
        bus = made.get();
        return made;
    };
    ASSERT_TRUE(bench.Start({"touch:port=1-1"}));
    bench.LogIn("boss", "boss-secret");
    bench.OpenJob("name = \"Defaults\"\n\n[slots]\nA1 = \"1-1\"\n\n[[step]]\ndo = \"default\"\n");
    ASSERT_TRUE(bench.Press("Arm"));
    ASSERT_TRUE(StationBench::RunUntil([&] { return bus->gated.Waiting() || bus->gated.Listed(); }));

    bool answered = false;
    bool listingWaited = false;
    QMetaObject::invokeMethod(
        &*bench.window,
        [&] {
            listingWaited = bus->gated.Waiting();
            answered = true;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(StationBench::RunUntil([&] { return answered; }));
    EXPECT_TRUE(listingWaited) << "the window waited for the listing";

    // The listing, once through, starts the unit.
    bus->gated.Open();
    EXPECT_TRUE(StationBench::RunUntil([&] { return bench.Description(QStringLiteral("Slot A1")) == "PASS"; }))
        << bench.Description(QStringLiteral("Slot A1")).toStdString();
}

TEST(StationWindowBusy, TransferReachesTheWindowAsOftenAsATileShowsIt) {
    StationBench bench;
    ASSERT_TRUE(bench.Start({"download:port=1-1"}));
    // About 1,100 packages, each reported by the transfer.
    std::vector<std::uint8_t> firmware(60000);
    for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::ofstream(bench.devsim.dir + "/firmware.rom", std::ios::binary)
        .write(reinterpret_cast<const char*>(firmware.data()), static_cast<std::streamsize>(firmware.size()));
    bench.LogIn("boss", "boss-secret");
    bench.OpenJob("name = \"Flash\"\n\n[slots]\nA1 = \"1-1\"\n\n[[step]]\ndo = \"flash\"\nfile = \"firmware.rom\"\n"
                  "sha256 = \"" + Sha256Hex(firmware) + "\"\n");

    const PostedCalls calls(*bench.window);
    const auto start = Clock::now();
    ASSERT_TRUE(bench.Press("Arm"));
    ASSERT_TRUE(StationBench::RunUntil([&] { return bench.Description(QStringLiteral("Slot A1")) == "PASS"; }))
        << bench.Description(QStringLiteral("Slot A1")).toStdString();
    const auto took = Clock::now() - start;
    // A progress every 40 ms and a listing every 250 ms, beside the unit's few other events.
    EXPECT_LE(calls.count, took / 40ms + took / 250ms + 20) << "in " << took / 1ms << " ms";
}

}  // namespace
}  // namespace orv::testing
