// The shift's counters over sequences of unit ends: a unit is told by its instance, its
// last run says passed or failed, its first run whether it passed first time.
#include <gtest/gtest.h>

#include <vector>

#include "station/shift_tally.h"

namespace orv::station {
namespace {

using namespace std::chrono_literals;

enum class Run { Pass, Fail, Cancel };

struct UnitRun {
    const char* instance;
    Run run;
};

struct TallyCase {
    const char* name;
    std::vector<UnitRun> runs;
    ShiftClock::duration sinceLogin;
    ShiftCounts expected;
};

void PrintTo(const TallyCase& c, std::ostream* os) { *os << c.name; }

UnitEnd EndOf(Run run) {
    UnitEnd end;
    end.passed = run == Run::Pass;
    end.result.verdict = run == Run::Pass     ? engine::Verdict::Success
                         : run == Run::Cancel ? engine::Verdict::Cancelled
                                              : engine::Verdict::NotAnswered;
    return end;
}

class ShiftTallyCases : public ::testing::TestWithParam<TallyCase> {};

TEST_P(ShiftTallyCases, Counts) {
    const TallyCase& c = GetParam();
    const ShiftClock::time_point login{1000h};
    ShiftTally tally(login);
    for (const UnitRun& run : c.runs) tally.Add(EndOf(run.run), run.instance);
    const ShiftCounts counts = tally.Counts(login + c.sinceLogin);
    EXPECT_EQ(counts.passed, c.expected.passed);
    EXPECT_EQ(counts.failed, c.expected.failed);
    // -1 stands for none.
    EXPECT_DOUBLE_EQ(counts.unitsPerHour.value_or(-1), c.expected.unitsPerHour.value_or(-1));
    EXPECT_DOUBLE_EQ(counts.firstPassYield.value_or(-1), c.expected.firstPassYield.value_or(-1));
}

INSTANTIATE_TEST_SUITE_P(
    Shift, ShiftTallyCases,
    ::testing::Values(
        TallyCase{"NoUnitYet", {}, 30min, {0, 0, 0.0, std::nullopt}},
        TallyCase{"AtTheLoginItself", {}, 0s, {0, 0, std::nullopt, std::nullopt}},
        TallyCase{"TwoPassed", {{"u1", Run::Pass}, {"u2", Run::Pass}}, 30min, {2, 0, 4.0, 1.0}},
        TallyCase{"OnePassedOneFailed", {{"u1", Run::Pass}, {"u2", Run::Fail}}, 1h, {1, 1, 2.0, 0.5}},
        // Reworked: counted once, as passed, and not as a first pass.
        TallyCase{"FailedThenPassed", {{"u1", Run::Fail}, {"u1", Run::Pass}, {"u2", Run::Pass}}, 2h,
                  {2, 0, 1.0, 0.5}},
        TallyCase{"PassedThenFailed", {{"u1", Run::Pass}, {"u1", Run::Fail}}, 1h, {0, 1, 1.0, 1.0}},
        TallyCase{"RunTwiceBothPassed", {{"u1", Run::Pass}, {"u1", Run::Pass}}, 1h, {1, 0, 1.0, 1.0}},
        // A cancel tested nothing: the unit's next run is its first.
        TallyCase{"CancelledThenPassed", {{"u1", Run::Cancel}, {"u1", Run::Pass}}, 1h, {1, 0, 1.0, 1.0}},
        TallyCase{"OnlyCancelled", {{"u1", Run::Cancel}}, 1h, {0, 0, 0.0, std::nullopt}},
        // Without an instance identifier every run is a unit of its own.
        TallyCase{"UnnamedUnits", {{"", Run::Fail}, {"", Run::Pass}, {"", Run::Pass}}, 90min,
                  {2, 1, 2.0, 2.0 / 3.0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::station
