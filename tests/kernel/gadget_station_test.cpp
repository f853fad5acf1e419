// A station's units as USB gadgets, each on a dummy_hcd controller of its own (its own
// bus and port path): the station's unit runs flash them all at once, one thread and one
// system platform per unit, and every frame and reply goes through usbcore, usbhid and
// hidraw. Each gadget is the simulator's download-mode device, which keeps what it was
// flashed with; a unit unplugged in the middle of its transfer fails alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/station/device_threads.h"
#include "engine/station/present_devices.h"
#include "engine/station/unit_job.h"
#include "platform/platform.h"
#include "protocol/device_catalog.h"
#include "protocol/dfu_frame.h"
#include "protocol/sha256.h"
#include "sim/models/updater_devices.h"
#include "tests/kernel/usb_gadget.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/rom_fixtures.h"

namespace orv::kerneltest {
namespace {

using namespace std::chrono_literals;
using engine::station::PresentDevice;
using engine::station::UnitOutcome;

// A station of fewer units would not show them working at once.
constexpr std::size_t kFewestUnits = 4;
// Six pages of 1,024 bytes and a part: about 110 data frames a unit.
constexpr std::size_t kFirmwareLength = 6000;
// The unplugged unit goes after this many data frames.
constexpr int kUnplugAtFrame = 30;
// Enumeration and usbhid's binding run on the kernel's work queues.
constexpr auto kPatience = 20s;

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The USB serial number of the device in a port ("1-1"), as the host read it.
std::string SerialAt(const std::string& portPath) { return ReadLine("/sys/bus/usb/devices/" + portPath + "/serial"); }

std::vector<PresentDevice> DownloadModeDevices() {
    std::vector<PresentDevice> found;
    const auto platform = platform::makeSystemPlatform();
    for (const PresentDevice& device : engine::station::ListPresentDevices(*platform, UsbSettings{}))
        if (device.InDownloadMode()) found.push_back(device);
    return found;
}

// The download-mode devices once there are count of them (bounded).
std::vector<PresentDevice> WaitForDownloadModeDevices(std::size_t count) {
    std::vector<PresentDevice> found;
    for (const auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
        found = DownloadModeDevices();
        if (found.size() == count) break;
        std::this_thread::sleep_for(20ms);
    }
    return found;
}

struct GadgetUnit {
    GadgetUnit(std::size_t index, const std::string& udc, bool unplugMidway)
        : model(kDownloadVendors[index % kDownloadVendors.size()]),
          gadget({"unit" + std::to_string(index), udc, "ORVUNIT" + std::to_string(index), dfu::kStartByte,
                  unplugMidway ? UnplugAtDataFrame(kUnplugAtFrame) : nullptr},
                 model) {}

    static std::function<bool(std::span<const std::uint8_t>)> UnplugAtDataFrame(int frame) {
        return [frame, seen = 0](std::span<const std::uint8_t> output) mutable {
            return output.size() > 3 && output[3] == dfu::kData && ++seen == frame;
        };
    }

    sim::DownloadDevice model;
    UsbGadget gadget;
};

// A unit's run as the station's window or JSON lines would see it.
struct UnitReport {
    UnitOutcome outcome;
    std::vector<std::string> told;
};

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& text : texts) all += (all.empty() ? "" : " / ") + text;
    return all;
}

class ToldEvents : public engine::station::UnitEvents {
public:
    void Tell(const engine::Notice& notice) override { told.push_back(notice.text); }
    void Progress(int, int) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> told;
};

struct StationCase {
    const char* name;
    std::optional<std::size_t> unplugged;  // the unit unplugged in the middle of its transfer
};

void PrintTo(const StationCase& c, std::ostream* os) { *os << c.name; }

class GadgetStation : public ::testing::TestWithParam<StationCase> {
protected:
    void SetUp() override {
        std::ofstream(folder.path / "panel.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(firmware.data()), static_cast<std::streamsize>(firmware.size()));
        const std::string text = "name = \"line G\"\n[[step]]\ndo = \"flash\"\nfile = \"panel.bin\"\nsha256 = \"" +
                                 Sha256Hex(firmware) + "\"\n";
        auto reading = engine::station::ParseJob(text, folder.path / "line.orvjob");
        if (const auto* refused = std::get_if<engine::station::JobRefusal>(&reading)) FAIL() << refused->Text();
        job = std::get<engine::station::Job>(std::move(reading));
    }
    // Gadgets of one case are gone from the host before the next case plugs its own.
    void TearDown() override {
        units.clear();
        EXPECT_TRUE(WaitForDownloadModeDevices(0).empty());
    }

    std::vector<UnitReport> RunJob(const std::vector<PresentDevice>& present) {
        const std::function<UnitReport(const PresentDevice&)> runUnit = [this](const PresentDevice& unit) {
            // As the station does: every unit has a platform of its own.
            const auto platform = platform::makeSystemPlatform();
            ToldEvents events;
            const engine::station::UnitRun run{job, "kernel test", UsbSettings{}, cancel, {}};
            UnitOutcome outcome = engine::station::RunUnitJob(*platform, unit, run, events);
            return UnitReport{std::move(outcome), std::move(events.told)};
        };
        return engine::station::RunOnEach<PresentDevice, UnitReport>(present, runUnit,
                                                                      [](const PresentDevice&, const UnitReport&) {});
    }

    test::TempFolder folder;
    const test::Bytes firmware = test::RawFile(kFirmwareLength);
    engine::station::Job job;
    std::atomic<bool> cancel = false;
    std::vector<std::unique_ptr<GadgetUnit>> units;
};

TEST_P(GadgetStation, EveryUnitGetsTheFirmwareThroughTheHostStackAndAnUnpluggedOneFailsAlone) {
    const StationCase& c = GetParam();
    // dummy_hcd's num: one controller, bus and port a unit.
    const std::vector<std::string> controllers = DeviceControllers();
    ASSERT_GE(controllers.size(), kFewestUnits);
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        units.push_back(std::make_unique<GadgetUnit>(i, controllers[i], c.unplugged == i));
        ASSERT_TRUE(units.back()->gadget.ok()) << units.back()->gadget.Problem();
    }

    // Each unit in a port of its own, which holds the gadget of that serial number.
    const std::vector<PresentDevice> present = WaitForDownloadModeDevices(units.size());
    ASSERT_EQ(present.size(), units.size());
    std::map<std::string, std::size_t> unitOfPort;
    for (const PresentDevice& device : present) {
        const std::string serial = SerialAt(device.portPath);
        ASSERT_EQ(serial.rfind("ORVUNIT", 0), 0u) << device.node << " in port \"" << device.portPath << "\"";
        unitOfPort[device.portPath] = std::stoul(serial.substr(7));
        const sim::DeviceIdentity& played = units[unitOfPort[device.portPath]]->model.identity();
        EXPECT_EQ(device.vendorId, played.vendorId);
        EXPECT_EQ(device.productId, played.productId);
    }
    ASSERT_EQ(unitOfPort.size(), units.size()) << "two units share a port path";

    const std::vector<UnitReport> reports = RunJob(present);
    for (const auto& unit : units) unit->gadget.Stop();

    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::size_t index = unitOfPort[present[i].portPath];
        const UnitReport& report = reports[i];
        const GadgetUnit& unit = *units[index];
        const bool held = std::equal(firmware.begin(), firmware.end(), unit.model.Flash().begin());
        SCOPED_TRACE("unit " + std::to_string(index) + " in port " + present[i].portPath);
        ASSERT_EQ(report.outcome.steps.size(), 1u);
        if (c.unplugged == index) {
            EXPECT_TRUE(unit.gadget.Unplugged());
            EXPECT_FALSE(report.outcome.passed);
            // The device went away during the data packages: not a device that stopped answering.
            const engine::Result& failed = report.outcome.steps[0].result;
            EXPECT_EQ(failed.verdict, engine::Verdict::Failed) << engine::VerdictText(failed.verdict);
            EXPECT_EQ(failed.step, "data");
            EXPECT_FALSE(report.told.empty()) << "a failed unit says why";
            EXPECT_FALSE(held);
            EXPECT_FALSE(unit.model.Stopped());
        } else {
            EXPECT_TRUE(report.outcome.passed) << Joined(report.told);
            EXPECT_TRUE(held) << "the flash differs from the firmware file";
            EXPECT_TRUE(unit.model.Stopped());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GadgetStation,
                         ::testing::Values(StationCase{"AllPlugged", std::nullopt},
                                           StationCase{"OneUnpluggedMidTransfer", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::kerneltest
