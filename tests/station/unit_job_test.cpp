// One unit's run of a job on the in-process bus: the steps through the engine's
// operations, the unit's pass, the first failing step with its text, and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/station/unit_job.h"
#include "protocol/fallback_report.h"
#include "protocol/record_data.h"
#include "protocol/sha256.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/rom_fixtures.h"

namespace orv::engine::station {
namespace {

// These names are checked later at the start of the production record's staff and customer fields.
constexpr const char* kStaff = "A. Lindqvist";
constexpr const char* kCustomer = "Northwind";

// What a tile would show: the steps started, each step's end and every notice.
class RecordingEvents : public UnitEvents {
public:
    // Ask always declines, so no step in these tests gets an operator's yes.
    void Tell(const Notice& notice) override { told.push_back(notice.text); }
    void Progress(int, int) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
    void StepStarted(std::size_t index, const JobStep&) override {
        started.push_back(index);
        // onStart lets a test change the bus after a step is announced and before the step talks
        // to the unit.
        if (onStart) onStart(index);
    }
    void StepEnded(std::size_t index, const JobStep&, const Result& result) override {
        ended.push_back(index);
        // onEnd lets a test act between steps, for example to set cancel once step 0 has ended.
        if (onEnd) onEnd(index, result);
    }

    std::vector<std::size_t> started;
    std::vector<std::size_t> ended;
    std::vector<std::string> told;
    std::function<void(std::size_t)> onStart;
    std::function<void(std::size_t, const Result&)> onEnd;
};

Job JobOf(const std::string& steps, const std::filesystem::path& file = "/jobs/unit.orvjob") {
    const std::string text = "name = \"line B\"\ncustomer = \"" + std::string(kCustomer) + "\"\n" + steps;
    const JobReading reading = ParseJob(text, file);
    if (const auto* refused = std::get_if<JobRefusal>(&reading)) ADD_FAILURE() << refused->Text();
    return std::get<Job>(reading);
}

// Three steps: factory defaults, parameters (usbPoints 10, rotation 1, xSwap 1), then the
// production record.
constexpr const char* kTouchSetup =
    "[[step]]\ndo = \"default\"\n"
    "[[step]]\ndo = \"params\"\nusbPoints = 10\nrotation = 1\nxSwap = 1\n"
    "[[step]]\ndo = \"record\"\n";

// The unit as present on the bus: the device unit, or the only one.
PresentDevice TheUnit(sim::InProcessPlatform& platform, std::optional<sim::DeviceId> unit) {
    // Without an id, exactly one device must be present and it is returned. With an id, the device
    // whose node is that id's path is returned. If none matches, an empty PresentDevice is
    // returned after the failure is reported.
    const auto present = ListPresentDevices(platform, UsbSettings{});
    if (!unit) {
        EXPECT_EQ(present.size(), 1u);
    }
    for (const PresentDevice& device : present)
        if (!unit || device.node == sim::PathOf(*unit)) return device;
    ADD_FAILURE() << "the unit is not present";
    return {};
}

enum class Socket { Known, Unknown };

struct Fixture {
    // Each run takes the fixture's cancel flag and the caller's ComesBack predicate.
    // Socket::Unknown clears the unit's port path, so the run cannot use the socket to recognise
    // its unit.
    UnitOutcome Run(const Job& job, ComesBack comesBack = {}, std::optional<sim::DeviceId> unit = {},
                    Socket socket = Socket::Known) {
        const UnitRun run{job, kStaff, UsbSettings{}, cancel, std::move(comesBack)};
        PresentDevice present = TheUnit(platform, unit);
        if (socket == Socket::Unknown) present.portPath.clear();
        return RunUnitJob(platform, present, run, events);
    }

    sim::InProcessPlatform platform;
    // The run reads this by reference, so a callback can set it in the middle of a run.
    std::atomic<bool> cancel = false;
    RecordingEvents events;
};

TEST(UnitJob, TouchControllerGetsDefaultsParametersAndRecordAndPasses) {
    Fixture f;
    auto& touch = f.platform.bus.add<sim::TouchController>();
    const Job job = JobOf(kTouchSetup);
    const UnitOutcome outcome = f.Run(job);

    EXPECT_TRUE(outcome.passed);
    ASSERT_EQ(outcome.steps.size(), 3u);
    // The step's index is streamed so a failure says which step it was.
    for (const StepOutcome& step : outcome.steps) EXPECT_TRUE(step.result.Succeeded()) << step.index;
    EXPECT_EQ(f.events.started, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(f.events.ended, f.events.started);

    // The defaults keep the block's first four bytes; the step's fields go on top.
    auto expected = utility::TouchParameterBlock::Decode(sim::TouchController::kFactoryBlock);
    // The expected block is the factory block with its first four bytes taken from the shipped
    // block; the params step's fields are then applied on top.
    expected.preservedHead = utility::TouchParameterBlock::Decode(sim::TouchController::kShippedBlock).preservedHead;
    ParameterBlock block = expected;
    ASSERT_TRUE(ApplySettings(std::get<ParamsStep>(job.steps[1].what), block));
    EXPECT_EQ(utility::TouchParameterBlock::Decode(touch.currentBlock), std::get<utility::TouchParameterBlock>(block));

    utility::ProductionRecord record;
    // The controller's record is copied into a ProductionRecord, only as many bytes as that record
    // holds.
    std::copy_n(touch.record.bytes.begin(), record.bytes.size(), record.bytes.begin());
    // Only the start of each field is compared, since a field can be longer than the name written
    // into it.
    EXPECT_EQ(record.StaffText().substr(0, std::string(kStaff).size()), kStaff);
    EXPECT_EQ(record.CustomerText().substr(0, std::string(kCustomer).size()), kCustomer);
}

// Something happens to the unit as a step starts.
enum class Midway { Nothing, Silent, Unplug };

struct FailureCase {
    const char* name;
    bool led;  // an LED controller instead of a touch controller
    Midway midway;
    std::size_t atStep;
    Verdict verdict;
    std::string text;  // the failing step's last notice
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class UnitFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UnitFailure, StopsAtTheFailingStepWithItsText) {
    const FailureCase& c = GetParam();
    Fixture f;
    // idOf gives the id of the model that add returned, so the hook below can act on that same
    // device.
    const sim::DeviceId id = c.led ? f.platform.bus.idOf(f.platform.bus.add<sim::LedController>())
                                   : f.platform.bus.idOf(f.platform.bus.add<sim::TouchController>());
    f.events.onStart = [&](std::size_t index) {
        if (index != c.atStep) return;
        // Silent makes the device stop answering. Unplug takes it off the bus entirely.
        if (c.midway == Midway::Silent) f.platform.bus.setAnswerMode(id, sim::AnswerMode::Silent);
        if (c.midway == Midway::Unplug) f.platform.bus.unplug(id);
    };
    const UnitOutcome outcome = f.Run(JobOf(kTouchSetup));

    EXPECT_FALSE(outcome.passed);
    // The run stops at the failing step, so there are atStep + 1 outcomes.
    ASSERT_EQ(outcome.steps.size(), c.atStep + 1);
    const Result& failed = outcome.steps.back().result;
    EXPECT_EQ(failed.verdict, c.verdict);
    ASSERT_FALSE(failed.told.empty());
    // The step's last notice and the last notice passed on to the events are the same text.
    EXPECT_EQ(failed.told.back().text, c.text);
    EXPECT_EQ(f.events.told.back(), c.text);
    EXPECT_EQ(f.events.ended.back(), c.atStep);
}

// A device that goes silent fails step 0 or 1 as not answered. One unplugged before step 2 fails
// as NoDevice. An LED controller gets through step 0, but its params step 1 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitFailure,
    ::testing::Values(FailureCase{"SilentAtDefault", false, Midway::Silent, 0, Verdict::NotAnswered,
                                  "Please Connect Device First~"},
                      FailureCase{"SilentAtParams", false, Midway::Silent, 1, Verdict::NotAnswered,
                                  "Please Connect Device First~"},
                      FailureCase{"UnpluggedAtRecord", false, Midway::Unplug, 2, Verdict::NoDevice,
                                  "no controller found"},
                      FailureCase{"TouchParamsOnLedController", true, Midway::Nothing, 1, Verdict::Refused,
                                  "this step sets touch controller parameters, but the unit is an LED controller"}),
    [](const auto& info) { return std::string(info.param.name); });

// A firmware file of the job's folder, a raw image of the given size.
struct FirmwareFile {
    // The image is written to panel.bin in the fixture's own temp folder.
    explicit FirmwareFile(std::size_t size) : bytes(test::RawFile(size)) {
        std::ofstream(folder.path / "panel.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // The job pins the file as written here.
    Job FlashJob(const std::string& before = "") const {
        // The pin is the hash of the bytes as written at construction. before supplies the steps
        // that come ahead of the flash step.
        return JobOf(before + "[[step]]\ndo = \"flash\"\nfile = \"panel.bin\"\nsha256 = \"" + Sha256Hex(bytes) +
                         "\"\n",
                     folder.path / "unit.orvjob");
    }
    void Replace(const test::Bytes& other) const {
        // Truncating and rewriting the file makes its hash differ from the pin taken earlier.
        std::ofstream(folder.path / "panel.bin", std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
    }

    test::TempFolder folder;
    test::Bytes bytes;
};

bool Holds(const sim::DownloadDevice& device, const test::Bytes& file) {
    // The device's flash can be larger than the file, so only the file's length at the start is
    // compared.
    return device.Flash().size() >= file.size() && std::equal(file.begin(), file.end(), device.Flash().begin());
}

TEST(UnitJob, FlashWritesTheFileToADownloadModeUnit) {
    Fixture f;
    // The unit is already in download mode, so the enter-download step must succeed without it
    // restarting.
    auto& device = f.platform.bus.add<sim::DownloadDevice>();
    const FirmwareFile firmware(5000);
    const UnitOutcome outcome = f.Run(firmware.FlashJob("[[step]]\ndo = \"enter-download\"\n"));

    EXPECT_TRUE(outcome.passed);
    ASSERT_EQ(outcome.steps.size(), 2u);
    EXPECT_TRUE(Holds(device, firmware.bytes));
    EXPECT_TRUE(device.Stopped());
}

TEST(UnitJob, FlashRefusesAFileReplacedAfterArming) {
    Fixture f;
    auto& device = f.platform.bus.add<sim::DownloadDevice>();
    const FirmwareFile firmware(5000);
    const Job job = firmware.FlashJob();
    test::Bytes replaced = firmware.bytes;
    // Flipping the bits of one byte (index 100) is enough to change the file's hash.
    replaced[100] ^= 0x5A;
    firmware.Replace(replaced);
    // Clearing the trace leaves only this run's traffic to check.
    f.platform.bus.clearTrace();
    const UnitOutcome outcome = f.Run(job);

    EXPECT_FALSE(outcome.passed);
    ASSERT_EQ(outcome.steps.size(), 1u);
    const Result& flash = outcome.steps[0].result;
    EXPECT_EQ(flash.verdict, Verdict::FileRefused);
    EXPECT_EQ(flash.step, "file");
    const std::string path = (firmware.folder.path / "panel.bin").string();
    EXPECT_EQ(f.events.told.back(), "firmware file " + path + " changed: its SHA-256 is " + Sha256Hex(replaced) +
                                        ", not " + Sha256Hex(firmware.bytes) + " as pinned");
    // The file was refused before anything was sent, so the device's flash stays all 0xFF.
    for (const sim::TraceEntry& entry : f.platform.bus.trace()) EXPECT_FALSE(entry.toDevice);
    EXPECT_TRUE(std::all_of(device.Flash().begin(), device.Flash().end(), [](auto byte) { return byte == 0xFF; }));
}

// Unset gives no predicate. The other two answer no for every device or yes for every device.
enum class Port { Unset, NoneMatches, AllMatch };

struct ComeBackCase {
    const char* name;
    Port port;  // the port predicate the caller gives
    std::string failure;  // the enter-download step's text; empty: the unit passes
};

void PrintTo(const ComeBackCase& c, std::ostream* os) { *os << c.name; }

class UnitComesBack : public ::testing::TestWithParam<ComeBackCase> {};

// Another unit already waits in download mode on the bus while this one is asked.
TEST_P(UnitComesBack, InDownloadModeOrTheWaitSaysWhy) {
    const ComeBackCase& c = GetParam();
    Fixture f;
    // This download device is present before the unit restarts. It must never be flashed in place
    // of the unit.
    auto& other = f.platform.bus.add<sim::DownloadDevice>();
    const sim::DeviceId id = f.platform.bus.idOf(f.platform.bus.add<sim::TouchController>());
    const FirmwareFile firmware(3000);
    // The fake clock measures how long the wait for download mode lasted.
    const auto started = f.platform.fakeClock.now();
    ComesBack port;
    // The predicate ignores the device and returns the same answer for everyone.
    if (c.port != Port::Unset) port = [all = c.port == Port::AllMatch](const PresentDevice&) { return all; };
    const UnitOutcome outcome =
        f.Run(firmware.FlashJob("[[step]]\ndo = \"enter-download\"\ntimeout = 5\n"), std::move(port), id);

    // Whatever the case, the device that was already waiting keeps its flash all 0xFF.
    EXPECT_TRUE(std::all_of(other.Flash().begin(), other.Flash().end(), [](auto byte) { return byte == 0xFF; }));
    if (c.failure.empty()) {
        EXPECT_TRUE(outcome.passed);
        EXPECT_TRUE(Holds(dynamic_cast<sim::DownloadDevice&>(f.platform.bus.model(id)), firmware.bytes));
        // outcome.node is the node the run ended on, which is still the unit's own path after its
        // restart.
        EXPECT_EQ(outcome.node, sim::PathOf(id));
        return;
    }
    EXPECT_FALSE(outcome.passed);
    ASSERT_EQ(outcome.steps.size(), 1u);
    EXPECT_EQ(outcome.steps[0].result.verdict, Verdict::Failed);
    EXPECT_EQ(f.events.told.back(), c.failure);
    // A failed wait has run for at least the step's 5 s timeout on the fake clock.
    EXPECT_GE(f.platform.fakeClock.now() - started, std::chrono::seconds(5));
}

// With no predicate, the unit is found in its own socket. A predicate that rejects every device
// runs into the timeout, and one that accepts both download devices leaves the choice unclear.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnitComesBack,
    ::testing::Values(ComeBackCase{"InItsOwnSocket", Port::Unset, ""},
                      ComeBackCase{"NotOnItsPort", Port::NoneMatches,
                                   "the unit did not come back in download mode within 5 s"},
                      ComeBackCase{"SeveralOnItsPort", Port::AllMatch,
                                   "2 devices came up in download mode: which one is this unit is not clear"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NeighbourCase {
    const char* name;
    Socket socket;  // whether the unit's USB socket is known
    bool passes;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) { *os << c.name; }

class UnitBesideARestartingNeighbour : public ::testing::TestWithParam<NeighbourCase> {};

// Another unit restarts into download mode, in its own socket, as this one is asked:
// only the unit's socket tells the two apart.
TEST_P(UnitBesideARestartingNeighbour, IsTakenInItsOwnSocket) {
    const NeighbourCase& c = GetParam();
    Fixture f;
    // Two touch controllers in different simulated sockets, checked by the next line.
    const sim::DeviceId neighbour = f.platform.bus.idOf(f.platform.bus.add<sim::TouchController>());
    const sim::DeviceId id = f.platform.bus.idOf(f.platform.bus.add<sim::TouchController>());
    ASSERT_NE(f.platform.bus.portPath(neighbour), f.platform.bus.portPath(id));
    f.events.onStart = [&](std::size_t index) {
        if (index != 0) return;
        // As step 0 starts, the neighbour is sent kFallbackReport, so two devices come up in
        // download mode while this unit's enter-download step waits.
        auto handle = f.platform.hid().open(sim::PathOf(neighbour), platform::HidAccess::ReadWrite, nullptr);
        ASSERT_TRUE(handle);
        ASSERT_EQ(handle->sendOutputReport(kFallbackReport), platform::HidStatus::Ok);
    };
    const FirmwareFile firmware(3000);
    const UnitOutcome outcome =
        f.Run(firmware.FlashJob("[[step]]\ndo = \"enter-download\"\ntimeout = 5\n"), {}, id, c.socket);

    // The neighbour is a download-mode model by now, and it must stay unflashed in both cases.
    const auto& neighbourNow = dynamic_cast<sim::DownloadDevice&>(f.platform.bus.model(neighbour));
    EXPECT_TRUE(std::all_of(neighbourNow.Flash().begin(), neighbourNow.Flash().end(),
                            [](auto byte) { return byte == 0xFF; }));
    EXPECT_EQ(outcome.passed, c.passes);
    if (c.passes) {
        EXPECT_TRUE(Holds(dynamic_cast<sim::DownloadDevice&>(f.platform.bus.model(id)), firmware.bytes));
        EXPECT_EQ(outcome.node, sim::PathOf(id));
    } else {
        EXPECT_EQ(f.events.told.back(), "2 devices came up in download mode: which one is this unit is not clear");
    }
}

// With its socket known, the unit is found and flashed. With its socket cleared, the two
// candidates cannot be told apart.
INSTANTIATE_TEST_SUITE_P(Cases, UnitBesideARestartingNeighbour,
                         ::testing::Values(NeighbourCase{"SocketKnown", Socket::Known, true},
                                           NeighbourCase{"SocketUnknownLeavesItUnclear", Socket::Unknown, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnitJob, CancelStopsBeforeTheNextStep) {
    Fixture f;
    auto& touch = f.platform.bus.add<sim::TouchController>();
    f.events.onEnd = [&](std::size_t index, const Result&) {
        // The flag is set after step 0 ends, so step 1 is recorded as cancelled without ever
        // starting.
        if (index == 0) f.cancel = true;
    };
    // The block the controller should hold after step 0 alone: the factory block with the shipped
    // head.
    const auto defaults = [&] {
        auto block = utility::TouchParameterBlock::Decode(sim::TouchController::kFactoryBlock);
        block.preservedHead = utility::TouchParameterBlock::Decode(sim::TouchController::kShippedBlock).preservedHead;
        return block;
    }();
    const UnitOutcome outcome = f.Run(JobOf(kTouchSetup));

    EXPECT_FALSE(outcome.passed);
    ASSERT_EQ(outcome.steps.size(), 2u);
    EXPECT_TRUE(outcome.steps[0].result.Succeeded());
    EXPECT_EQ(outcome.steps[1].result.verdict, Verdict::Cancelled);
    // Only step 0 started. The cancelled step 1 was never announced.
    EXPECT_EQ(f.events.started, (std::vector<std::size_t>{0}));
    // The params step never reached the controller.
    EXPECT_EQ(utility::TouchParameterBlock::Decode(touch.currentBlock), defaults);
}

TEST(UnitJob, CancelEndsTheWaitForDownloadMode) {
    Fixture f;
    f.platform.bus.add<sim::TouchController>();
    const FirmwareFile firmware(3000);
    const auto started = f.platform.fakeClock.now();
    // The operator cancels while the unit is looked for; it is never found.
    const UnitOutcome outcome = f.Run(firmware.FlashJob("[[step]]\ndo = \"enter-download\"\ntimeout = 600\n"),
                                      [&](const PresentDevice&) {
                                          // Each time a candidate is checked, the flag is set and
                                          // the device is turned down, so only cancel can end the
                                          // wait.
                                          f.cancel = true;
                                          return false;
                                      });

    EXPECT_FALSE(outcome.passed);
    ASSERT_EQ(outcome.steps.size(), 1u);
    EXPECT_EQ(outcome.steps[0].result.verdict, Verdict::Cancelled);
    // The wait ended well before its 600 s timeout.
    EXPECT_LT(f.platform.fakeClock.now() - started, std::chrono::seconds(600));
}

}  // namespace
}  // namespace orv::engine::station
