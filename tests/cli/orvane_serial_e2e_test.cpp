// orvane flash --port against a download device served on a pseudo-terminal, as the
// simulator serves its serial devices: the device's flash equals the file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/devsim/serial_device.h"
#include "sim/models/updater_devices.h"
#include "tests/cli/orvane_events.h"
#include "tests/cli/orvane_process.h"

namespace orv::testing {
namespace {

// One serial download case: a name for the test, the baud rate as text and the firmware's size.
struct PortCase {
    const char* name;
    // Tested as its first character: an empty string adds no --baud option.
    const char* baud;  // empty: the default
    std::size_t imageSize;
};

// Gives the test output the case's name instead of its bytes.
void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

class OrvaneSerialFlash : public ::testing::TestWithParam<PortCase> {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's, so every test gets a folder of its own, which TearDown
        // removes.
        std::string name = (std::filesystem::temp_directory_path() / "orvane-serial-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        folder = name;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::string folder;
};

TEST_P(OrvaneSerialFlash, TheDevicesFlashEqualsTheFile) {
    const PortCase& c = GetParam();
    std::vector<std::uint8_t> image(c.imageSize);
    // The same deterministic pattern as the other download tests; a shifted or dropped frame
    // changes the compared bytes.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 29 + i / 241);
    const std::string file = folder + "/firmware.rom";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

    // The download model served on a pseudo-terminal whose path is passed to orvane as --port.
    sim::SerialDevice port(std::make_unique<sim::DownloadDevice>());
    std::string error;
    ASSERT_TRUE(port.Start(error)) << error;
    // --json so that FinalResult can parse the lines.
    std::vector<std::string> args{"--json", "flash", file, "--port", port.PortPath()};
    if (*c.baud) args.insert(args.end(), {"--baud", c.baud});
    const OrvaneRun run = RunOrvane(args, "", folder);
    // Stopped before the checks, so the model is no longer being served while it is inspected.
    port.Stop();

    // On failure, the last line usually holds the reason.
    EXPECT_EQ(run.exitCode, 0) << (run.lines.empty() ? "" : run.lines.back());
    const nlohmann::json result = FinalResult(run);
    EXPECT_EQ(result["device"], port.PortPath());
    EXPECT_EQ(result["text"], "Download completed......");
    if (*c.baud) {
        // Only a case that named its rate can compare what the port was set to.
        EXPECT_EQ(port.Baud(), static_cast<std::uint32_t>(std::stoul(c.baud)));
    }
    // The model was created as a DownloadDevice above, so the cast back from the base type is
    // exact.
    auto& device = static_cast<sim::DownloadDevice&>(port.Model());
    EXPECT_TRUE(device.Stopped());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), device.Flash().begin()));
}

// Two cases: the default rate with 6000 bytes, and 57600 with 3000; each test is named by its
// case's name.
INSTANTIATE_TEST_SUITE_P(Rates, OrvaneSerialFlash,
                         ::testing::Values(PortCase{"DefaultRate", "", 6000}, PortCase{"At57600", "57600", 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::testing
