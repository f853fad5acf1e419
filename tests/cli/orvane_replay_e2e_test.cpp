// orvane against orvane-devsim --replay of recordings orvane made itself
// (tests/replay/fixtures/orvane-*.jsonl): the replayed run prints and ends as the recorded
// one did, and a value changed on the command line stops the replay at the byte that
// carries it; a serial download replays on the port the simulator prints.
// ORV_RECORD_REPLAY_FIXTURES=1 records the fixtures again first.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/cli/orvane_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/temp_folder.h"

namespace orv::testing {
namespace {

const std::filesystem::path kFixtures = ORV_REPLAY_FIXTURES;
const std::filesystem::path kFixture = kFixtures / "orvane-params-set.jsonl";
const std::filesystem::path kOutcome = kFixtures / "orvane-params-set.outcome.json";
const std::filesystem::path kSerialFixture = kFixtures / "orvane-flash-serial.jsonl";
const std::filesystem::path kSerialOutcome = kFixtures / "orvane-flash-serial.outcome.json";

// The recorded command; the rotation's value travels in one byte of the saved block.
std::vector<std::string> Command(const std::string& rotation) { return {"params", "set", "rotation=" + rotation}; }

nlohmann::json OutcomeOf(const OrvaneRun& run) { return {{"exit", run.exitCode}, {"lines", run.lines}}; }

// A serial download's firmware file, the same bytes at every run, in folder.
std::string Firmware(const std::filesystem::path& folder) {
    std::vector<char> image(3000);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 29 + i / 241);
    const std::filesystem::path file = folder / "firmware.rom";
    std::ofstream(file, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    return file.string();
}

// The serial download's run with its port's path (another at every run) and the file's
// folder taken out, and its progress lines, whose rates are the clock's, left out.
nlohmann::json SerialOutcomeOf(OrvaneRun run, const std::string& port, const std::string& folder) {
    std::erase_if(run.lines, [](const std::string& line) { return line.find(" packages, ") != std::string::npos; });
    for (std::string& line : run.lines) {
        for (const auto& [from, to] : {std::pair{port, std::string("PORT")}, std::pair{folder, std::string("FOLDER")}})
            for (std::size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, from.size(), to);
    }
    return OutcomeOf(run);
}

class OrvaneReplay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("ORV_RECORD_REPLAY_FIXTURES")) return;
        DevsimProcess devsim(DevsimTrace::Off);
        ASSERT_TRUE(devsim.Start({"touch"}));
        test::TempFolder folder{"orvane-record"};
        std::filesystem::remove(kFixture);
        std::vector<std::string> args{"--record", kFixture.string()};
        for (const std::string& arg : Command("2")) args.push_back(arg);
        std::ofstream(kOutcome) << OutcomeOf(RunOrvane(args, devsim.socketPath, folder.path.string())).dump(2) << '\n';

        DevsimProcess serial(DevsimTrace::Off);
        ASSERT_TRUE(serial.Start({"--serial", "download"}));
        std::filesystem::remove(kSerialFixture);
        const std::string dir = folder.path.string();
        const OrvaneRun flash = RunOrvane(
            {"--record", kSerialFixture.string(), "flash", Firmware(dir), "--port", serial.serialPorts.at(0)}, "", dir);
        std::ofstream(kSerialOutcome) << SerialOutcomeOf(flash, serial.serialPorts.at(0), dir).dump(2) << '\n';
    }

    static nlohmann::json Recorded(const std::filesystem::path& outcome = kOutcome) {
        std::ifstream in(outcome);
        return nlohmann::json::parse(in);
    }

    DevsimProcess replay{DevsimTrace::Off};
    test::TempFolder folder{"orvane-replay"};
};

TEST_F(OrvaneReplay, TheReplayedRunPrintsAndEndsAsTheRecordedOne) {
    ASSERT_TRUE(replay.Start({"--replay", kFixture.string()}));
    const OrvaneRun run = RunOrvane(Command("2"), replay.socketPath, folder.path.string());
    EXPECT_EQ(OutcomeOf(run), Recorded());
    EXPECT_EQ(run.exitCode, 0);
    const int status = replay.Terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::smatch counts;
    const std::string rest = replay.RestOfOutput();
    ASSERT_TRUE(std::regex_search(rest, counts, std::regex("replayed (\\d+) of (\\d+) exchanges"))) << rest;
    EXPECT_EQ(counts[1], counts[2]);
}

TEST_F(OrvaneReplay, AChangedValueStopsTheReplayAtItsByte) {
    ASSERT_TRUE(replay.Start({"--replay", kFixture.string()}));
    const OrvaneRun run = RunOrvane(Command("3"), replay.socketPath, folder.path.string());
    EXPECT_NE(run.exitCode, 0);
    const int status = replay.Wait();  // it stops by itself
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    // The report names the exchange, its line, the byte and both values: 2 recorded, 3 sent.
    const std::string rest = replay.RestOfOutput();
    EXPECT_TRUE(std::regex_search(
        rest, std::regex("replay stopped at exchange \\d+ \\(recording line \\d+, sim:0\\): byte \\d+ sent 0x03, "
                         "recorded 0x02")))
        << rest;
}

TEST_F(OrvaneReplay, ASerialDownloadReplaysOnThePrintedPort) {
    ASSERT_TRUE(replay.Start({"--replay", kSerialFixture.string()}));
    ASSERT_EQ(replay.serialPorts.size(), 1u);
    const std::string dir = folder.path.string();
    const OrvaneRun run = RunOrvane({"flash", Firmware(dir), "--port", replay.serialPorts[0]}, "", dir);
    EXPECT_EQ(SerialOutcomeOf(run, replay.serialPorts[0], dir), Recorded(kSerialOutcome));
    EXPECT_EQ(run.exitCode, 0);
    replay.Terminate();
    std::smatch counts;
    const std::string rest = replay.RestOfOutput();
    ASSERT_TRUE(std::regex_search(rest, counts, std::regex("replayed (\\d+) of (\\d+) exchanges"))) << rest;
    EXPECT_EQ(counts[1], counts[2]);
    EXPECT_GT(std::stoi(counts[1]), 50);  // every frame of the download
}

}  // namespace
}  // namespace orv::testing
