/*
 * Writes a station job, its firmware file and the operators' table into a folder, then judges a
 * finished run from three sides. DoneOn reads what each simulated device shows. LinesByUnit and
 * ExpectUnitLines check the run's step and result events per unit, and EntriesBySlot,
 * ExpectUnitJournal and JournalledDone check the journal. ExpectDeviceAgrees ties the device side
 * to the journal side. Every check takes the StationJob that WriteStationJob returned, because its
 * step order, firmware bytes and exact text are what the events, the devices and the journal
 * hashes are compared against.
 */
#include "tests/cli/station_slots.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "access/credential_table.h"
#include "protocol/parameter_block.h"
#include "protocol/record_data.h"
#include "protocol/sha256.h"

namespace orv::testing {

namespace {

using nlohmann::json;

// Written into the job as its customer, and expected, up to its line end, in each unit's
// production record.
constexpr const char* kCustomer = "Northwind";
// The job's parameters; the factory defaults and the block a controller ships with
// hold other values, and default gives mouseRightHold its factory value.
constexpr int kUsbPoints = 42;
constexpr int kRotation = 2;
// ShowsDone takes this value in a unit's block as the mark that the default step ran.
constexpr int kFactoryMouseRightHold = 20;
// Enough data packages that a transfer is still going when the test reacts to its start.
constexpr std::size_t kFirmwareSize = 9000;

// A record text without the line end it is stored with.
std::string Line(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// A null field reads as empty, so an entry whose unit_instance is null matches a unit expected
// with an empty instance; a field of another non-string type makes get throw.
std::string TextOf(const json& field) { return field.is_null() ? "" : field.get<std::string>(); }

}  // namespace

// Four slots per letter: slot 0 gives "A1", slot 5 gives 'B' and 5 % 4 + 1 = 2, so "B2", and slot
// 15 gives "D4"; slots past 15 would run on to "E1".
std::string SlotName(int slot) { return std::string(1, static_cast<char>('A' + slot / 4)) + std::to_string(slot % 4 + 1); }

// Slot 15 maps to "1-16", so the spare socket "1-17" is one past every slot's port.
std::string PortOf(int slot) { return "1-" + std::to_string(slot + 1); }

// A set seed is parsed as decimal, and text that does not start with digits parses as 0.
unsigned TestSeed() {
    if (const char* given = std::getenv("ORV_TEST_SEED")) return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
    return std::random_device{}();
}

const char* StepKind(Step step) {
    switch (step) {
    case Step::EnterDownload: return "enter-download";
    case Step::Flash: return "flash";
    case Step::Default: return "default";
    case Step::Params: return "params";
    case Step::Record: return "record";
    }
    // Reached only by a Step value outside the five enumerators, which gets an empty name.
    return "";
}

// Three steps are journalled under names other than their job kinds, so journal checks compare
// against this function, not StepKind.
const char* JournalOperation(Step step) {
    switch (step) {
    case Step::EnterDownload: return "enter-download";
    case Step::Flash: return "flash";
    case Step::Default: return "params default";
    case Step::Params: return "params set";
    case Step::Record: return "record write";
    }
    return "";
}

// The seeded mt19937 keeps only the low byte of each draw, so one seed always yields the same 9000
// firmware bytes, and panel.rom holds exactly these bytes.
StationJob WriteStationJob(const std::string& folder, std::vector<Step> steps, unsigned seed) {
    StationJob job;
    job.steps = std::move(steps);
    std::mt19937 random(seed);
    job.firmware.resize(kFirmwareSize);
    for (std::uint8_t& byte : job.firmware) byte = static_cast<std::uint8_t>(random());
    std::ofstream(folder + "/panel.rom", std::ios::binary)
        .write(reinterpret_cast<const char*>(job.firmware.data()), static_cast<std::streamsize>(job.firmware.size()));

    // The text starts with the job's name and customer, then the slot table from A1 = "1-1" to D4
    // = "1-16", then one [[step]] table per step in order.
    job.text = std::string("name = \"") + kJobName + "\"\ncustomer = \"" + kCustomer + "\"\n\n[slots]\n";
    for (int slot = 0; slot < kSlotCount; ++slot) job.text += SlotName(slot) + " = \"" + PortOf(slot) + "\"\n";
    for (Step step : job.steps) {
        job.text += std::string("\n[[step]]\ndo = \"") + StepKind(step) + "\"\n";
        // The digest is taken over the same bytes that panel.rom holds, and the file is named
        // relative to the job's folder.
        if (step == Step::Flash) job.text += "file = \"panel.rom\"\nsha256 = \"" + Sha256Hex(job.firmware) + "\"\n";
        if (step == Step::Params)
            job.text += "usbPoints = " + std::to_string(kUsbPoints) + "\nrotation = " + std::to_string(kRotation) + "\n";
        if (step == Step::EnterDownload) job.text += "timeout = 20\n";
    }
    job.path = folder + "/line.orvjob";
    // The text is stored byte for byte as job.text, which ExpectUnitJournal hashes to match each
    // entry's job_sha256.
    std::ofstream(job.path) << job.text;
    return job;
}

void WriteCredentials(const std::string& folder) {
    using utility::CredentialEntry;
    // One entry, for kStaff, whose hash is of kPassword at the minimal hashing cost.
    const utility::CredentialTable table{
        {CredentialEntry{1, std::nullopt, kStaff, utility::HashPassword(kPassword, utility::HashCost::Minimal)}}};
    std::ofstream(folder + "/credentials") << utility::FormatCredentialTable(table);
    // The mode is set outright rather than left to the umask: the owner may write, and group and
    // others may only read.
    std::filesystem::permissions(folder + "/credentials", std::filesystem::perms(0644));
}

namespace {

// Default and params are recognised only by values in the decoded parameter block, and the record
// by its staff and customer texts cut at the first line end. Enter-download and flash fall through
// to false because DoneOn judges them on the download device.
bool ShowsDone(const sim::TouchController& unit, Step step) {
    const auto block = utility::TouchParameterBlock::Decode(unit.currentBlock);
    switch (step) {
    case Step::Default: return block.mouseRightHold == kFactoryMouseRightHold;
    case Step::Params: return block.usbPoints == kUsbPoints && block.rotation == kRotation;
    case Step::Record: {
        // A record shorter than the production record's size counts as not written.
        if (unit.record.bytes.size() < utility::ProductionRecord::kSize) return false;
        utility::ProductionRecord record;
        std::copy_n(unit.record.bytes.begin(), record.bytes.size(), record.bytes.begin());
        return Line(record.StaffText()) == kStaff && Line(record.CustomerText()) == kCustomer;
    }
    case Step::EnterDownload:
    case Step::Flash: break;
    }
    return false;
}

bool HoldsFirmware(const sim::DownloadDevice& unit, const std::vector<std::uint8_t>& firmware) {
    // Only as many flash bytes as the firmware holds are compared, so bytes past it do not matter,
    // and a transfer that has not stopped never counts.
    return unit.Stopped() && unit.Flash().size() >= firmware.size() &&
           std::equal(firmware.begin(), firmware.end(), unit.Flash().begin());
}

}  // namespace

std::set<Step> DoneOn(const sim::TouchController* touch, const sim::DownloadDevice* download, const StationJob& job) {
    std::set<Step> done;
    // Enter-download counts as done whenever a download device exists. A null device gives false
    // for every step judged on it, so a unit that came in download mode shows none of the touch
    // steps. A step kind repeated in the job appears once in the set.
    for (Step step : job.steps) {
        const bool shows = step == Step::EnterDownload ? download != nullptr
                           : step == Step::Flash       ? download && HoldsFirmware(*download, job.firmware)
                                                       : touch && ShowsDone(*touch, step);
        if (shows) done.insert(step);
    }
    return done;
}

// Example: for steps enter-download, flash, record with reached 2, record must not show on the
// device, and each step journalled as success must show.
void ExpectDeviceAgrees(const std::set<Step>& done, const std::set<Step>& journalled, std::size_t reached,
                        bool passed, const StationJob& job) {
    for (Step step : journalled) EXPECT_TRUE(done.contains(step)) << StepKind(step) << " journalled, not done";
    for (std::size_t i = reached; i < job.steps.size(); ++i)
        EXPECT_FALSE(done.contains(job.steps[i])) << StepKind(job.steps[i]) << " done, never begun";
    if (passed) {
        EXPECT_EQ(done.size(), job.steps.size()) << "the unit passed";
    }
}

std::map<std::string, UnitLines> LinesByUnit(const std::vector<json>& events) {
    std::map<std::string, UnitLines> units;
    for (const json& event : events) {
        // Events with an empty device are not a unit's and are skipped; the others keep their
        // order within each device.
        if (event["device"] == "") continue;
        if (event["event"] == "step") units[event["device"]].steps.push_back(event);
        if (event["event"] == "result") units[event["device"]].results.push_back(event);
    }
    return units;
}

void ExpectUnitLines(const UnitLines& lines, const UnitExpectation& unit, const StationJob& job) {
    SCOPED_TRACE("unit " + unit.name);
    ASSERT_EQ(lines.results.size(), 1u);
    const json& result = lines.results.front();
    // A unit failing at step 2 ran three steps, so it must have six step lines: started then ended
    // for each step, in step order.
    const std::size_t ran = unit.failedStep ? *unit.failedStep + 1 : job.steps.size();
    ASSERT_EQ(lines.steps.size(), 2 * ran) << result.dump();
    for (std::size_t i = 0; i < ran; ++i) {
        const json& started = lines.steps[2 * i];
        const json& ended = lines.steps[2 * i + 1];
        SCOPED_TRACE(ended.dump());
        for (const json* line : {&started, &ended}) {
            EXPECT_EQ((*line)["step"], i);
            EXPECT_EQ((*line)["kind"], StepKind(job.steps[i]));
            EXPECT_EQ((*line)["port_path"], unit.port);
            EXPECT_EQ((*line)["instance"], unit.instance);
        }
        EXPECT_EQ(started["phase"], "started");
        EXPECT_EQ(ended["phase"], "ended");
        // Every step before a failing one, and every step of a passing unit, ends in success with
        // empty text.
        if (i + 1 < ran || !unit.failedStep) {
            EXPECT_EQ(ended["outcome"], "success");
            EXPECT_EQ(ended["text"], "");
        } else {
            EXPECT_NE(ended["outcome"], "success");
            EXPECT_NE(ended["text"], "");
            EXPECT_EQ(ended["text"], result["text"]) << "the unit's result is its failing step's text";
        }
    }
    EXPECT_EQ(result["data"]["slot"], unit.name);
    EXPECT_EQ(result["data"]["port_path"], unit.port);
    EXPECT_EQ(result["data"]["instance"], unit.instance);
    // A failed result names the failing step by index and kind; a passing result carries no step.
    if (unit.failedStep) {
        EXPECT_NE(result["outcome"], "success");
        EXPECT_NE(result["exit_code"], 0);
        EXPECT_EQ(result["data"]["step"], *unit.failedStep);
        EXPECT_EQ(result["data"]["kind"], StepKind(job.steps[*unit.failedStep]));
    } else {
        EXPECT_EQ(result["outcome"], "success");
        EXPECT_FALSE(result["data"].contains("step"));
    }
}

void ExpectUnitJournal(const std::vector<json>& entries, const UnitExpectation& unit, const StationJob& job,
                       const std::string& resultText) {
    SCOPED_TRACE("journal of unit " + unit.name);
    // Expects one entry per step begun plus the unit's own, in any order. The own entry is found
    // by its operation "station unit", and the others are placed by step_index, each index below
    // ran and used once.
    const std::size_t ran = unit.failedStep ? *unit.failedStep + 1 : job.steps.size();
    ASSERT_EQ(entries.size(), ran + 1) << "one entry per step begun, and the unit's own";
    std::vector<const json*> steps(ran, nullptr);
    const json* own = nullptr;
    for (const json& entry : entries) {
        SCOPED_TRACE(entry.dump());
        EXPECT_EQ(entry["operator"], kStaff);
        EXPECT_EQ(entry["port_path"], unit.port);
        EXPECT_EQ(TextOf(entry["unit_instance"]), unit.instance);
        EXPECT_EQ(entry["job_name"], kJobName);
        // Each entry's job_sha256 must equal the hash of job.text exactly as it was written to the
        // job file.
        EXPECT_EQ(entry["job_sha256"], Sha256Hex({reinterpret_cast<const std::uint8_t*>(job.text.data()), job.text.size()}));
        if (entry["operation"] == "station unit") {
            EXPECT_EQ(own, nullptr);
            own = &entry;
            continue;
        }
        ASSERT_TRUE(entry["step_index"].is_number_integer());
        const std::size_t index = entry["step_index"];
        ASSERT_LT(index, ran);
        EXPECT_EQ(steps[index], nullptr) << "step " << index << " journalled twice";
        steps[index] = &entry;
        EXPECT_EQ(entry["operation"], JournalOperation(job.steps[index]));
    }
    for (std::size_t i = 0; i < ran; ++i) {
        ASSERT_NE(steps[i], nullptr) << "step " << i << " is not journalled";
        // An empty failedStep never equals i, so for a passing unit every step must be journalled
        // as success.
        if (unit.failedStep == i)
            EXPECT_NE((*steps[i])["result"], "success") << "a failed step journalled as passed";
        else
            EXPECT_EQ((*steps[i])["result"], "success") << (*steps[i]).dump();
    }
    ASSERT_NE(own, nullptr) << "the unit's own entry is missing";
    EXPECT_EQ((*own)["message"], resultText);
    if (unit.failedStep) {
        EXPECT_NE((*own)["result"], "success") << "a failed unit journalled as passed";
        // A failed unit's own entry repeats its failing step's result and index; a passing unit's
        // own entry has no step index.
        EXPECT_EQ((*own)["result"], (*steps[*unit.failedStep])["result"]);
        EXPECT_EQ((*own)["step_index"], *unit.failedStep);
    } else {
        EXPECT_EQ((*own)["result"], "success");
        EXPECT_TRUE((*own)["step_index"].is_null());
    }
}

// Counts only step entries with an integer index and a success result; an index past the job's
// steps makes at() throw.
std::set<Step> JournalledDone(const std::vector<json>& entries, const StationJob& job) {
    std::set<Step> done;
    for (const json& entry : entries)
        if (entry["step_index"].is_number_integer() && entry["operation"] != "station unit" &&
            entry["result"] == "success")
            done.insert(job.steps.at(entry["step_index"].get<std::size_t>()));
    return done;
}

std::map<std::string, std::vector<json>> EntriesBySlot(const std::vector<json>& entries) {
    std::map<std::string, std::vector<json>> bySlot;
    // Entries with a null slot are gathered under the empty name.
    for (const json& entry : entries) bySlot[TextOf(entry["slot"])].push_back(entry);
    return bySlot;
}

}  // namespace orv::testing
