// A station's units as USB gadgets, each on a dummy_hcd controller of its own (its own
// bus and port path): the station's unit runs flash them all at once, one thread and one
// system platform per unit, and every frame and reply goes through usbcore, usbhid and
// hidraw. The gadgets are the simulator's devices: the download-mode device keeps what it
// was flashed with; the Device in normal mode restarts in download mode in its own port.
// A unit unplugged in the middle of its transfer fails alone.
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
constexpr const char* kSerialPrefix = "ORVUNIT";

std::string ReadLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The USB serial number of the device in a port ("1-1"), as the host read it.
std::string SerialAt(const std::string& portPath) { return ReadLine("/sys/bus/usb/devices/" + portPath + "/serial"); }

// The family devices present once there are count of them (bounded).
std::vector<PresentDevice> WaitForDevices(std::size_t count) {
    std::vector<PresentDevice> found;
    for (const auto until = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < until;) {
        found = engine::station::ListPresentDevices(*platform::makeSystemPlatform(), UsbSettings{});
        if (found.size() == count) break;
        std::this_thread::sleep_for(20ms);
    }
    return found;
}

struct StationCase {
    const char* name;
    bool normalMode;  // the units start in normal mode: the job enters download mode first
    std::optional<std::size_t> unplugged;  // the unit unplugged in the middle of its transfer
};

void PrintTo(const StationCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<sim::DeviceModel> ModelOf(const StationCase& c, std::size_t unit) {
    // In download mode under each of the catalog's ids in turn; in normal mode all alike,
    // and all alike again once restarted, so that only the port tells them apart.
    if (c.normalMode) return std::make_unique<sim::NormalDevice>(kDeviceId.vendorId, kDeviceId.productId);
    const std::uint16_t vendor = kDownloadVendors[unit % kDownloadVendors.size()];
    return std::make_unique<sim::DownloadDevice>(vendor, vendor);
}

std::function<bool(std::span<const std::uint8_t>)> UnplugAtDataFrame(int frame) {
    return [frame, seen = 0](std::span<const std::uint8_t> output) mutable {
        return output.size() > 3 && output[3] == dfu::kData && ++seen == frame;
    };
}

// A unit's run as the station's window or JSON lines would see it.
struct UnitReport {
    UnitOutcome outcome;
    std::vector<std::string> told;
};

// How a unit's run ended, for a failure's message: each step's verdict and where it
// ended, then what the unit was told.
std::string Ending(const UnitReport& report) {
    std::string all;
    for (const engine::station::StepOutcome& step : report.outcome.steps)
        all += "step " + std::to_string(step.index) + ": " + std::string(engine::VerdictText(step.result.verdict)) +
               " in \"" + step.result.step + "\"; ";
    for (const std::string& text : report.told) all += text + " / ";
    return all;
}

class ToldEvents : public engine::station::UnitEvents {
public:
    void Tell(const engine::Notice& notice) override { told.push_back(notice.text); }
    void Progress(int, int) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> told;
};

class GadgetStation : public ::testing::TestWithParam<StationCase> {
protected:
    void SetUp() override {
        std::ofstream(folder.path / "panel.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(firmware.data()), static_cast<std::streamsize>(firmware.size()));
        const std::string enter = GetParam().normalMode ? "[[step]]\ndo = \"enter-download\"\n" : "";
        const std::string text = "name = \"line G\"\n" + enter + "[[step]]\ndo = \"flash\"\nfile = \"panel.bin\"\n" +
                                 "sha256 = \"" + Sha256Hex(firmware) + "\"\n";
        auto reading = engine::station::ParseJob(text, folder.path / "line.orvjob");
        if (const auto* refused = std::get_if<engine::station::JobRefusal>(&reading)) FAIL() << refused->Text();
        job = std::get<engine::station::Job>(std::move(reading));
    }
    // Gadgets of one case are gone from the host before the next case plugs its own.
    void TearDown() override {
        units.clear();
        EXPECT_TRUE(WaitForDevices(0).empty());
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
    std::vector<std::unique_ptr<UsbGadget>> units;
};

TEST_P(GadgetStation, EveryUnitGetsTheFirmwareThroughTheHostStackAndAnUnpluggedOneFailsAlone) {
    const StationCase& c = GetParam();
    // dummy_hcd's num: one controller, bus and port a unit.
    const std::vector<std::string> controllers = DeviceControllers();
    ASSERT_GE(controllers.size(), kFewestUnits);
    for (std::size_t i = 0; i < controllers.size(); ++i) {
        GadgetSpec spec{"unit" + std::to_string(i), controllers[i], kSerialPrefix + std::to_string(i),
                        dfu::kStartByte, c.unplugged == i ? UnplugAtDataFrame(kUnplugAtFrame) : nullptr};
        units.push_back(std::make_unique<UsbGadget>(std::move(spec), ModelOf(c, i)));
        ASSERT_TRUE(units.back()->ok()) << units.back()->Problem();
    }

    // Each unit in a port of its own, which holds the gadget of that serial number.
    const std::vector<PresentDevice> present = WaitForDevices(units.size());
    ASSERT_EQ(present.size(), units.size());
    std::map<std::string, std::size_t> unitOfPort;
    for (const PresentDevice& device : present) {
        const std::string serial = SerialAt(device.portPath);
        ASSERT_EQ(serial.rfind(kSerialPrefix, 0), 0u) << device.node << " in port \"" << device.portPath << "\"";
        const std::size_t unit = std::stoul(serial.substr(std::string(kSerialPrefix).size()));
        unitOfPort[device.portPath] = unit;
        const sim::DeviceIdentity& played = units[unit]->Model().identity();
        EXPECT_EQ(device.vendorId, played.vendorId);
        EXPECT_EQ(device.productId, played.productId);
        EXPECT_EQ(device.kind, c.normalMode ? WatchState::Device : WatchState::DownloadDevice);
    }
    ASSERT_EQ(unitOfPort.size(), units.size()) << "two units share a port path";

    const std::vector<UnitReport> reports = RunJob(present);
    for (const auto& unit : units) unit->Stop();

    for (std::size_t i = 0; i < present.size(); ++i) {
        const std::size_t index = unitOfPort[present[i].portPath];
        SCOPED_TRACE("unit " + std::to_string(index) + " in port " + present[i].portPath);
        const UnitReport& report = reports[i];
        UsbGadget& gadget = *units[index];
        EXPECT_TRUE(gadget.ok()) << gadget.Problem();
        EXPECT_EQ(gadget.Restarts(), c.normalMode ? 1 : 0);
        const auto* flashed = dynamic_cast<const sim::DownloadDevice*>(&gadget.Model());
        ASSERT_NE(flashed, nullptr) << "the unit is not in download mode";
        const bool held = std::equal(firmware.begin(), firmware.end(), flashed->Flash().begin());
        if (c.unplugged == index) {
            EXPECT_TRUE(gadget.Unplugged());
            EXPECT_FALSE(report.outcome.passed);
            ASSERT_EQ(report.outcome.steps.size(), job.steps.size());
            // The device went away during the data packages: not a device that stopped answering.
            const engine::Result& failed = report.outcome.steps.back().result;
            EXPECT_EQ(failed.verdict, engine::Verdict::Failed) << engine::VerdictText(failed.verdict);
            EXPECT_EQ(failed.step, "data");
            EXPECT_FALSE(report.told.empty()) << "a failed unit says why";
            EXPECT_FALSE(held);
            EXPECT_FALSE(flashed->Stopped());
        } else {
            EXPECT_TRUE(report.outcome.passed) << Ending(report);
            EXPECT_EQ(report.outcome.steps.size(), job.steps.size());
            EXPECT_TRUE(held) << "the flash differs from the firmware file";
            EXPECT_TRUE(flashed->Stopped());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GadgetStation,
                         ::testing::Values(StationCase{"AllPlugged", false, std::nullopt},
                                           StationCase{"OneUnpluggedMidTransfer", false, 2},
                                           StationCase{"FromNormalMode", true, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::kerneltest
