// orvane station against orvane-devsim, both as separate processes: an armed job runs
// on every unit plugged in, each on its own thread; a job that cannot be armed touches
// no unit; one unit's failure leaves the others alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <optional>

#include <nlohmann/json.hpp>

#include "access/credential_table.h"
#include "protocol/sha256.h"
#include "tests/cli/orvane_events.h"
#include "tests/cli/orvane_process.h"
#include "tests/support/devsim_process.h"
#include "tests/support/scoped_env.h"

namespace orv::testing {
namespace {

using nlohmann::json;

// The SHA-256 of no bytes at all.
constexpr const char* kEmptySha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

constexpr const char* kSetupJob = R"(name = "Panel line B"
customer = "Northwind"

[slots]
A1 = "1-1"

[[step]]
do = "default"

[[step]]
do = "params"
usbPoints = 42
rotation = 2

[[step]]
do = "record"
)";

class OrvaneStation : public ::testing::Test {
protected:
    // Two touch units, in sockets 1-1 (slot A1) and 1-2 (no slot); operators of the
    // test's own table; the run's journal in the simulator's folder.
    void SetUp() override {
        ASSERT_TRUE(devsim.Start({"touch:port=1-1", "touch:port=1-2"}));
        using utility::CredentialEntry;
        const utility::CredentialTable table{
            {CredentialEntry{1, std::nullopt, "boss", utility::HashPassword("boss-secret", utility::HashCost::Minimal)},
             CredentialEntry{4, std::nullopt, "reader",
                             utility::HashPassword("reader-secret", utility::HashCost::Minimal)}}};
        std::ofstream(devsim.dir + "/credentials") << utility::FormatCredentialTable(table);
        std::filesystem::permissions(devsim.dir + "/credentials", std::filesystem::perms(0644));
        journal.emplace("ORVANE_JOURNAL", devsim.dir + "/journal.sqlite");
    }
    void TearDown() override { journal.reset(); }

    std::string WriteJob(const std::string& text) {
        const std::string path = devsim.dir + "/line.orvjob";
        std::ofstream(path) << text;
        return path;
    }
    using OnLine = std::function<void(const std::string& line, int pid)>;
    OrvaneRun Orvane(std::vector<std::string> args, const OnLine& onLine = {}) {
        args.insert(args.begin(), "--json");
        return RunOrvane(args, devsim.socketPath, devsim.dir, onLine, devsim.dir);
    }
    // A login's password on a pipe whose reading end orvane inherits.
    OrvaneRun WithPassword(const std::string& password, std::vector<std::string> args, const OnLine& onLine = {}) {
        const PasswordPipe pipe(password);
        args.push_back("--password-fd");
        args.push_back(pipe.Fd());
        return Orvane(args, onLine);
    }
    OrvaneRun Station(const std::string& job, const std::string& staff = "boss",
                      const std::string& password = "boss-secret") {
        return WithPassword(password, {"station", WriteJob(job), "--staff", staff, "--once"});
    }

    DevsimProcess devsim;
    std::optional<ScopedEnv> journal;  // this test's own journal
};

// Each unit's result line, by its name.
std::map<std::string, json> UnitResults(const OrvaneRun& run) {
    std::map<std::string, json> units;
    for (const json& event : JsonEvents(run))
        if (event["event"] == "result" && event["device"] != "") units[event["device"]] = event;
    return units;
}

// The run's journal entries, in order.
std::vector<json> JournalEntries(const OrvaneRun& run) {
    std::vector<json> entries;
    for (const std::string& line : run.lines)
        if (json entry = json::parse(line); entry.contains("operation")) entries.push_back(std::move(entry));
    return entries;
}

// An exported text, null read as empty.
std::string TextOf(const json& field) { return field.is_null() ? "" : field.get<std::string>(); }

std::string JobSha256(const std::string& job) {
    return Sha256Hex({reinterpret_cast<const std::uint8_t*>(job.data()), job.size()});
}

TEST_F(OrvaneStation, EveryUnitGetsTheJob) {
    const OrvaneRun run = Station(kSetupJob);
    EXPECT_EQ(run.exitCode, 0) << run.lines.back();
    const json summary = FinalResult(run);
    EXPECT_EQ(summary["data"], (json{{"passed", 2}, {"failed", 0}}));

    // The unit in socket 1-1 is named by its slot, the other by its socket.
    const auto units = UnitResults(run);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units.at("A1")["data"]["port_path"], "1-1");
    EXPECT_EQ(units.at("1-2")["data"]["port_path"], "1-2");
    for (const auto& [name, result] : units) EXPECT_EQ(result["outcome"], "success") << name;

    // Each step of each unit began and ended, in order.
    std::map<std::string, std::vector<std::string>> steps;
    for (const json& event : JsonEvents(run))
        if (event["event"] == "step")
            steps[event["device"]].push_back(std::to_string(event["step"].get<int>()) + " " +
                                             event["kind"].get<std::string>() + " " + event["phase"].get<std::string>());
    const std::vector<std::string> expected{"0 default started", "0 default ended",  "1 params started",
                                            "1 params ended",    "2 record started", "2 record ended"};
    EXPECT_EQ(steps["A1"], expected);
    EXPECT_EQ(steps["1-2"], expected);

    // Each step journalled as the operation it is, under the login that armed the job,
    // with the station context: slot, socket, job, unit and step; then the unit's pass.
    const std::map<std::string, int> stepOf{{"params default", 0}, {"params set", 1}, {"record write", 2}};
    std::multiset<std::string> operations;
    for (const json& entry : JournalEntries(Orvane({"journal"}))) {
        SCOPED_TRACE(entry.dump());
        operations.insert(entry["operation"]);
        EXPECT_EQ(entry["operator"], "boss");
        const std::string slot = TextOf(entry["slot"]);
        ASSERT_TRUE(units.contains(slot));
        EXPECT_EQ(entry["port_path"], units.at(slot)["data"]["port_path"]);
        EXPECT_EQ(TextOf(entry["unit_instance"]), units.at(slot)["data"]["instance"]);
        EXPECT_EQ(entry["job_name"], "Panel line B");
        EXPECT_EQ(entry["job_sha256"], JobSha256(kSetupJob));
        if (entry["operation"] == "station unit") {
            EXPECT_EQ(entry["result"], "success");
            EXPECT_TRUE(entry["step_index"].is_null());
        } else {
            EXPECT_EQ(entry["step_index"], stepOf.at(entry["operation"]));
        }
    }
    EXPECT_EQ(operations, (std::multiset<std::string>{"params default", "params default", "params set",
                                                      "params set", "record write", "record write", "station unit",
                                                      "station unit"}));
    EXPECT_EQ(JournalEntries(Orvane({"journal", "--job", "Panel line B"})).size(), 8u);
    EXPECT_TRUE(JournalEntries(Orvane({"journal", "--job", "Panel line"})).empty());

    // What the units hold now is what the job says.
    for (const char* node : {"sim:0", "sim:1"}) {
        SCOPED_TRACE(node);
        const json parameters = FinalResult(Orvane({"params", "get", "--device", node}))["data"]["parameters"];
        EXPECT_EQ(parameters["usbPoints"], 42);
        EXPECT_EQ(parameters["rotation"], 2);
        const json record =
            FinalResult(WithPassword("boss-secret", {"record", "read", "--staff", "boss", "--device", node}));
        EXPECT_EQ(record["data"]["lines"][4], "Staff: boss");
        EXPECT_EQ(record["data"]["lines"][5], "Customer: Northwind");
    }
}

// A job that cannot be armed is refused with its reason before any unit hears a frame.
struct RefusalCase {
    const char* name;
    const char* staff;
    const char* password;
    const char* firmware;  // the file's content; nullptr: no file at all
    int exitCode;
    const char* says;  // what the refusal says
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class OrvaneStationRefusals : public OrvaneStation, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OrvaneStationRefusals, NoUnitIsTouched) {
    const RefusalCase& c = GetParam();
    if (c.firmware) std::ofstream(devsim.dir + "/panel.rom") << c.firmware;
    const std::string job = std::string("name = \"Flash\"\ncustomer = \"N\"\n\n[[step]]\ndo = \"flash\"\n") +
                            "file = \"panel.rom\"\nsha256 = \"" + kEmptySha256 + "\"\n\n[[step]]\ndo = \"record\"\n";
    const OrvaneRun run = Station(job, c.staff, c.password);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const json result = FinalResult(run);
    EXPECT_EQ(result["exit_code"], c.exitCode);
    EXPECT_NE(result["text"].get<std::string>().find(c.says), std::string::npos) << result["text"];
    EXPECT_TRUE(UnitResults(run).empty());
    EXPECT_TRUE(SentTo(devsim.tracePath, 0).empty());
    EXPECT_TRUE(SentTo(devsim.tracePath, 1).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arming, OrvaneStationRefusals,
    ::testing::Values(RefusalCase{"FirmwareMissing", "boss", "boss-secret", nullptr, 3, "panel.rom"},
                      RefusalCase{"FirmwareChanged", "boss", "boss-secret", "changed", 3, "SHA-256"},
                      RefusalCase{"RoleMayNotRecord", "reader", "reader-secret", "", 4, "the record step needs"},
                      RefusalCase{"WrongPassword", "boss", "guess", "", 4, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OrvaneStation, NoLoginNoArming) {
    const OrvaneRun run = Orvane({"station", WriteJob(kSetupJob), "--once"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(FinalResult(run)["text"].get<std::string>().find("arming a job needs a login"), std::string::npos);
    EXPECT_TRUE(SentTo(devsim.tracePath, 0).empty());
}

TEST_F(OrvaneStation, ARefusedJobFileSaysWhere) {
    const OrvaneRun run = Station("name = \"x\"\n[[step]]\ndo = \"flsh\"\n");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(FinalResult(run)["text"].get<std::string>().find("line 3"), std::string::npos);
    EXPECT_TRUE(SentTo(devsim.tracePath, 0).empty());
}

// A silent unit fails at its first step with what its operator is told; the other
// unit passes all the same, and the run does not end 0.
TEST_F(OrvaneStation, ASilentUnitFailsAlone) {
    ASSERT_EQ(devsim.Control("silent 0"), "ok\n");
    const OrvaneRun run = Station(kSetupJob);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(FinalResult(run)["data"], (json{{"passed", 1}, {"failed", 1}}));
    const auto units = UnitResults(run);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units.at("1-2")["outcome"], "success");
    const json& failed = units.at("A1");
    EXPECT_EQ(failed["outcome"], "failed");
    EXPECT_EQ(failed["data"]["step"], 0);
    EXPECT_EQ(failed["data"]["kind"], "default");
    const std::string text = failed["text"];
    EXPECT_FALSE(text.empty());
    // The step's own end line says the same.
    bool told = false;
    for (const json& event : JsonEvents(run))
        if (event["event"] == "step" && event["device"] == "A1" && event["phase"] == "ended")
            told = event["outcome"] == "failed" && event["text"] == text;
    EXPECT_TRUE(told);

    // The silent unit's own entry is its failing step's verdict, never a pass.
    std::map<std::string, json> unitEntries;
    std::optional<json> failedStep;
    for (const json& entry : JournalEntries(Orvane({"journal"}))) {
        if (entry["operation"] == "station unit") unitEntries[TextOf(entry["slot"])] = entry;
        else if (entry["slot"] == "A1") failedStep = entry;
    }
    ASSERT_EQ(unitEntries.size(), 2u);
    ASSERT_TRUE(failedStep);
    EXPECT_EQ((*failedStep)["step_index"], 0);
    EXPECT_NE((*failedStep)["result"], "success");
    const json& silent = unitEntries.at("A1");
    EXPECT_EQ(silent["result"], (*failedStep)["result"]);
    EXPECT_EQ(silent["message"], text);
    EXPECT_EQ(silent["step_index"], 0);
    EXPECT_EQ(unitEntries.at("1-2")["result"], "success");
}

// Without --once the station watches its sockets: a unit pulled out after its run frees
// its socket for the next, a unit left in is not run again, and Ctrl-C ends the run with
// its summary.
TEST_F(OrvaneStation, ASocketTakesTheNextUnitOnceTheLastIsPulledOut) {
    int ended = 0;
    const OrvaneRun run = WithPassword(
        "boss-secret", {"station", WriteJob(kSetupJob), "--staff", "boss"}, [&](const std::string& line, int pid) {
            const json event = json::parse(line);
            if (event["event"] != "result") return;
            if (++ended == 2) {
                // The unit in 1-2 out, and another in its place once the station has
                // looked a few times at the empty socket.
                ASSERT_EQ(devsim.Control("unplug 1"), "ok\n");
                std::this_thread::sleep_for(std::chrono::seconds(1));
                ASSERT_EQ(devsim.Control("plug touch:port=1-2"), "device 2\nok\n");
            } else if (ended == 3) {
                ::kill(pid, SIGINT);
            }
        });
    EXPECT_EQ(run.exitCode, 0) << run.lines.back();
    EXPECT_EQ(FinalResult(run)["data"], (json{{"passed", 3}, {"failed", 0}}));
    std::vector<std::string> units;
    for (const json& event : JsonEvents(run))
        if (event["event"] == "result" && event["device"] != "") units.push_back(event["device"]);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units.back(), "1-2");
    EXPECT_EQ(std::count(units.begin(), units.end(), "A1"), 1);
    EXPECT_FALSE(SentTo(devsim.tracePath, 2).empty());
}

TEST_F(OrvaneStation, OnceWithNoUnitPresent) {
    ASSERT_EQ(devsim.Control("unplug 0"), "ok\n");
    ASSERT_EQ(devsim.Control("unplug 1"), "ok\n");
    const OrvaneRun run = Station(kSetupJob);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(FinalResult(run)["outcome"], "no-device");
}

}  // namespace
}  // namespace orv::testing
