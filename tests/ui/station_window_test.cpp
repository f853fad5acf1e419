// The station window against orvane-devsim: the shift logs in, opens a job and arms it;
// each unit plugged in runs it and its tile ends PASS or FAIL, read as assistive tools
// read them (the tile "Slot A1", its state in the description); a job that cannot be
// armed is refused in the window before any unit hears a frame.
#include <gtest/gtest.h>

#include <QLabel>
#include <chrono>

#include "tests/support/devsim_trace.h"
#include "tests/ui/station_bench.h"
#include "ui/qt/station_tile.h"

// Texts in the failure messages as they read.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace orv::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSetupJob = R"(name = "Panel line B"
customer = "Northwind"

[slots]
A1 = "1-1"
B1 = "1-9"

[[step]]
do = "default"

[[step]]
do = "params"
usbPoints = 42

[[step]]
do = "record"
)";

class StationWindowTest : public ::testing::Test {
protected:
    // Two touch units, in sockets 1-1 (slot A1) and 1-2 (no slot); slot B1's socket is
    // empty.
    void SetUp() override { ASSERT_TRUE(bench.Start({"touch:port=1-1", "touch:port=1-2"})); }

    QString Description(const char* name) { return bench.Description(QString::fromLatin1(name)); }
    QString Text(const char* objectName) const {
        const auto* label = bench.window->findChild<QLabel*>(QString::fromLatin1(objectName));
        return label ? label->text() : QStringLiteral("<no %1>").arg(objectName);
    }
    bool Ended(const char* tile) {
        const QString state = Description(tile);
        return state == QLatin1String("PASS") || state.startsWith(QLatin1String("FAIL"));
    }
    bool NothingSent() const {
        return SentTo(bench.devsim.tracePath, 0).empty() && SentTo(bench.devsim.tracePath, 1).empty();
    }

    StationBench bench;
};

TEST_F(StationWindowTest, ArmedJobRunsOnEveryUnitPluggedIn) {
    bench.OpenJob(kSetupJob);
    // Refused before the login; the login clears the refusal.
    ASSERT_TRUE(bench.Press("Arm"));
    EXPECT_TRUE(Description("Refusal").contains("arming a job needs a login"));
    bench.LogIn("boss", "boss-secret");
    EXPECT_EQ(Description("Operator"), "boss (Super Administrator)");
    EXPECT_EQ(Description("Refusal"), "");
    EXPECT_EQ(Description("Job"), "Panel line B (line.orvjob)");
    EXPECT_EQ(Description("Steps"), "Steps: 1 default, 2 params, 3 record");
    // The job's slots in its order, before any unit.
    EXPECT_EQ(Description("Slot A1"), "EMPTY");
    EXPECT_EQ(Description("Slot B1"), "EMPTY");
    EXPECT_EQ(bench.Accessible("Slot 1-2"), nullptr);

    ASSERT_TRUE(bench.Press("Arm"));
    EXPECT_EQ(Description("Arming state"), "Armed");
    EXPECT_EQ(Description("Refusal"), "");
    ASSERT_TRUE(bench.RunUntil([&] { return Ended("Slot A1") && Ended("Slot 1-2"); }))
        << Description("Slot A1").toStdString() << " / " << Description("Slot 1-2").toStdString();
    EXPECT_EQ(Description("Slot A1"), "PASS");
    EXPECT_EQ(Description("Slot 1-2"), "PASS");  // a socket of no slot gets a tile of its own
    EXPECT_EQ(Description("Slot B1"), "EMPTY");
    EXPECT_EQ(Description("Passed"), "2");
    EXPECT_EQ(Description("Failed"), "0");
    EXPECT_EQ(Description("First-pass yield"), "100.0%");
    EXPECT_FALSE(NothingSent());

    // A finished unit pulled out frees its tile for the next.
    ASSERT_EQ(bench.devsim.Control("unplug 1"), "ok\n");
    EXPECT_TRUE(bench.RunUntil([&] { return Description("Slot 1-2") == "EMPTY"; }));
    EXPECT_EQ(Description("Slot A1"), "PASS");

    ASSERT_TRUE(bench.Press("Disarm"));
    EXPECT_EQ(Description("Arming state"), "Disarmed");
    // The shift's end resets its counters.
    ASSERT_TRUE(bench.Press("End shift"));
    EXPECT_EQ(Description("Passed"), "0");
    EXPECT_EQ(Description("Operator"), "nobody logged in");
}

TEST_F(StationWindowTest, AFailingUnitShowsItsStepsText) {
    ASSERT_EQ(bench.devsim.Control("silent 0"), "ok\n");
    bench.LogIn("boss", "boss-secret");
    bench.OpenJob(kSetupJob);
    ASSERT_TRUE(bench.Press("Arm"));
    ASSERT_TRUE(bench.RunUntil([&] { return Ended("Slot A1") && Ended("Slot 1-2"); }));
    // What the failing step told its operator.
    EXPECT_EQ(Description("Slot A1"), "FAIL: Please Connect Device First~");
    EXPECT_EQ(Description("Slot 1-2"), "PASS");
    EXPECT_EQ(Description("Passed"), "1");
    EXPECT_EQ(Description("Failed"), "1");
    EXPECT_EQ(Description("First-pass yield"), "50.0%");
}

// Disarm stops the units under way; a stopped unit did not fail its test and is not
// counted.
TEST_F(StationWindowTest, DisarmStopsTheUnitsUnderWay) {
    ASSERT_EQ(bench.devsim.Control("late 0 300"), "ok\n");
    ASSERT_EQ(bench.devsim.Control("late 1 300"), "ok\n");
    bench.LogIn("boss", "boss-secret");
    bench.OpenJob(kSetupJob);
    ASSERT_TRUE(bench.Press("Arm"));
    ASSERT_TRUE(bench.RunUntil([&] { return Description("Slot A1").startsWith("RUNNING 1/3 default"); }))
        << Description("Slot A1").toStdString();
    ASSERT_TRUE(bench.Press("Disarm"));
    EXPECT_EQ(Description("Arming state"), "Disarmed");
    ASSERT_TRUE(bench.RunUntil([&] { return Ended("Slot A1") && Ended("Slot 1-2"); }));
    EXPECT_TRUE(Description("Slot A1").startsWith("FAIL: ")) << Description("Slot A1").toStdString();
    EXPECT_EQ(Description("Passed"), "0");
    EXPECT_EQ(Description("Failed"), "0");
    EXPECT_EQ(Description("First-pass yield"), "–");
}

// A job that cannot be armed is refused in the window with its reason, and no unit is
// touched.
struct RefusalCase {
    const char* name;
    const char* staff;  // nullptr: nobody logs in
    const char* password;
    const char* job;
    const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class StationWindowRefusals : public StationWindowTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StationWindowRefusals, NoUnitIsTouched) {
    const RefusalCase& c = GetParam();
    if (c.staff) bench.LogIn(c.staff, c.password);
    bench.OpenJob(c.job);
    bench.Press("Arm");  // off when the job file was refused
    EXPECT_NE(Text("refusal").indexOf(QString::fromLatin1(c.says)), -1)
        << Text("refusal").toStdString();
    EXPECT_EQ(Description("Refusal"), Text("refusal"));
    EXPECT_EQ(Description("Arming state"), "Disarmed");
    // Long enough for a look at the sockets, had the job been armed.
    const auto until = std::chrono::steady_clock::now() + 1s;
    bench.RunUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(bench.Accessible("Slot 1-2"), nullptr);
    EXPECT_TRUE(NothingSent());
}

INSTANTIATE_TEST_SUITE_P(
    Arming, StationWindowRefusals,
    ::testing::Values(RefusalCase{"NoLogin", nullptr, nullptr, kSetupJob, "arming a job needs a login"},
                      RefusalCase{"WrongPassword", "boss", "guess", kSetupJob, "arming a job needs a login"},
                      RefusalCase{"RoleMayNotRecord", "reader", "reader-secret", kSetupJob, "the record step needs"},
                      RefusalCase{"JobFileRefused", "boss", "boss-secret", "name = \"x\"\n[[step]]\ndo = \"flsh\"\n",
                                  "line.orvjob, line 3"},
                      RefusalCase{"FirmwareMissing", "boss", "boss-secret",
                                  "name = \"F\"\n[[step]]\ndo = \"flash\"\nfile = \"panel.rom\"\nsha256 = "
                                  "\"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"\n",
                                  "panel.rom"}),
    [](const auto& info) { return std::string(info.param.name); });

// A tile's states as its description says them, and the transfer's rate.
TEST(StationTile, DescribesItsState) {
    ui::StationTile tile(QStringLiteral("A1"));
    EXPECT_EQ(tile.accessibleName(), "Slot A1");
    EXPECT_EQ(tile.accessibleDescription(), "EMPTY");
    engine::station::PresentDevice device;
    device.kind = WatchState::CapTouch;
    device.instance = "USB\\VID_2965&PID_5023\\7";
    tile.Plugged(device);
    EXPECT_EQ(tile.accessibleDescription(), "RUNNING");
    tile.StepStarted(1, 4, "flash");
    EXPECT_EQ(tile.accessibleDescription(), "RUNNING 2/4 flash");
    const ui::StationTile::Clock::time_point start{100s};
    tile.Progress(10, 200, start);
    tile.Progress(90, 200, start + 2s);
    EXPECT_EQ(tile.accessibleDescription(), "RUNNING 2/4 flash 45%");
    bool rateShown = false;
    for (QLabel* label : tile.findChildren<QLabel*>()) rateShown |= label->text() == "40.0 packages/s";
    EXPECT_TRUE(rateShown);

    station::UnitEnd failed;
    failed.passed = false;
    failed.text = "Download Failed!!";
    tile.Ended(failed);
    EXPECT_EQ(tile.accessibleDescription(), "FAIL: Download Failed!!");
    tile.Cleared();
    EXPECT_EQ(tile.accessibleDescription(), "EMPTY");
    tile.Plugged(device);
    station::UnitEnd passed;
    passed.passed = true;
    tile.Ended(passed);
    EXPECT_EQ(tile.accessibleDescription(), "PASS");
}

}  // namespace
}  // namespace orv::testing
