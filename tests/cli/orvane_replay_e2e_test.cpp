// orvane against orvane-devsim --replay of a recording orvane made itself
// (tests/replay/fixtures/orvane-params-set.jsonl): the replayed run prints and ends as the
// recorded one did, and a value changed on the command line stops the replay at the byte
// that carries it. ORV_RECORD_REPLAY_FIXTURES=1 records the fixture again first.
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

const std::filesystem::path kFixture = std::filesystem::path(ORV_REPLAY_FIXTURES) / "orvane-params-set.jsonl";
const std::filesystem::path kOutcome = std::filesystem::path(ORV_REPLAY_FIXTURES) / "orvane-params-set.outcome.json";

// The recorded command; the rotation's value travels in one byte of the saved block.
std::vector<std::string> Command(const std::string& rotation) { return {"params", "set", "rotation=" + rotation}; }

nlohmann::json OutcomeOf(const OrvaneRun& run) { return {{"exit", run.exitCode}, {"lines", run.lines}}; }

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
    }

    static nlohmann::json Recorded() {
        std::ifstream in(kOutcome);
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

}  // namespace
}  // namespace orv::testing
