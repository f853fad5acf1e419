// The pattern engine's buttons on the dialog's thread: Move -10/-1/+1/+10 with their
// wrap rules, Reset, Random Color; checked on the LEDs of the virtual controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "tests/utility/led_frames.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {

// Placed in orv::utility, outside the anonymous namespace, so argument-dependent lookup finds it.
// Failure output then names each Positions field instead of printing raw bytes.
void PrintTo(const Positions& p, std::ostream* os) {
    *os << "left " << p.left << ", right " << p.right << ", bottom " << p.bottom << ", all " << p.all;
}

namespace {

using namespace orv::utility::testing;

// SetUp plugs one LED controller, runs the dialog's init and then clears the received frames. The
// bench under test is the dialog's own, and tests write its state fields directly before each
// call.
class PatternEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = &static_cast<sim::LedController&>(
            platform.bus.model(platform.bus.plug(std::make_unique<sim::LedController>())));
        dialog.OnInitDialog();
        model->clearReceived();
    }
    DeviceState& State() { return dialog.MutableState(); }
    // LEDs of the controller that show colour.
    std::set<int> LedsIn(const Colour& colour) const {
        // Scans every LED the controller has, so LEDs of strips not sent in a press are counted
        // too.
        std::set<int> leds;
        for (std::size_t n = 0; n < sim::LedController::kLedCount; ++n)
            if (model->led(n) == colour) leds.insert(static_cast<int>(n));
        return leds;
    }

    sim::InProcessPlatform platform;
    ui::RecordingView view;
    CRID_Edezove_DezereDlg dialog{view, platform};
    // A reference into the dialog, declared after it so the dialog already exists when this is
    // bound.
    LedBench& bench = dialog.Bench();
    sim::LedController* model = nullptr;
};

// --- Move buttons --------------------------------------------------------------------

struct Press {
    int selection;          // stripSelection for this press
    int button;
    std::set<int> lit;      // the white LEDs afterwards, over the whole run
};

// Positions are braced in the order left, right, bottom, all, so {0, 0, 0, 2} means all is 2.
struct MoveCase {
    const char* name;
    Positions start;
    std::vector<Press> presses;
    Positions end;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }


class MoveTest : public PatternEngineTest, public ::testing::WithParamInterface<MoveCase> {};

// Before each press the test sets the selection and marks a chase as running. It then checks the
// white LEDs and that the press cleared chaseRunning.
TEST_P(MoveTest, LightsTheLedAndWrapsToTheFarEnd) {
    const MoveCase& c = GetParam();
    bench.positions = c.start;
    int step = 0;
    for (const Press& press : c.presses) {
        State().stripSelection = static_cast<std::uint8_t>(press.selection);
        // Set again before every press so each press's stop is checked on its own.
        State().chaseRunning = 1;
        bench.OnMove(press.button);
        EXPECT_EQ(LedsIn(kWhite), press.lit) << "press " << step++;
        EXPECT_EQ(State().chaseRunning.load(), 0u);
    }
    EXPECT_EQ(bench.positions, c.end);
}

constexpr int kAll = 0, kLeft = 1, kRight = 2, kBottom = 3;
using namespace id;

// A +1 press lights the current position and then advances; a -1 press steps back first and then
// lights. From all 0, three +1 presses light 0, 1 and 2 and leave 3, and the following -1 lights
// 2. Going below 0 lands on the run's last LED (127 for All, bottom 31 = LED 127). Going past the
// end restarts at 0: right 40 + 10 lights LED 48 + 40 = 88, then wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveTest,
    ::testing::Values(
        MoveCase{"AllForwardThreeThenBack", {},
                 {{kAll, MovePlus1, {0}}, {kAll, MovePlus1, {1}}, {kAll, MovePlus1, {2}}, {kAll, MoveMinus1, {2}}},
                 {0, 0, 0, 2}},
        MoveCase{"AllBackFromStartLandsOnLast", {}, {{kAll, MoveMinus1, {127}}}, {0, 0, 0, 127}},
        MoveCase{"AllForwardTenPastEndRestarts", {0, 0, 0, 125}, {{kAll, MovePlus10, {125}}}, {0, 0, 0, 0}},
        MoveCase{"AllBackTenPastStartLandsOnLast", {0, 0, 0, 5}, {{kAll, MoveMinus10, {127}}}, {0, 0, 0, 127}},
        MoveCase{"AllRunsLeftRightBottom", {0, 0, 0, 47},
                 {{kAll, MovePlus1, {47}}, {kAll, MovePlus1, {48}}}, {0, 0, 0, 49}},
        MoveCase{"LeftEndAndBack", {47, 0, 0, 0},
                 {{kLeft, MovePlus1, {47}}, {kLeft, MoveMinus1, {47}}}, {47, 0, 0, 0}},
        MoveCase{"RightForwardTenPastEnd", {0, 40, 0, 0}, {{kRight, MovePlus10, {88}}}, {0, 0, 0, 0}},
        MoveCase{"BottomBackTenFromStart", {}, {{kBottom, MoveMinus10, {127}}}, {0, 0, 31, 0}},
        // Another strip's move resets the other positions; the strips not sent keep
        // showing what they last got.
        MoveCase{"SwitchingSelectionResetsTheOthers", {3, 4, 5, 6},
                 {{kAll, MovePlus1, {6}}, {kRight, MovePlus1, {6, 48}}, {kAll, MovePlus1, {0}}},
                 {0, 0, 0, 1}},
        MoveCase{"UnknownSelectionDoesNothing", {1, 2, 3, 4}, {{4, MovePlus1, {}}}, {1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// For each row, -1 from zero lights that row's last LED. The expected frames are the dark packets
// of the row's strips, with the last LED's three bytes set white.
TEST_F(PatternEngineTest, MoveSendsOnlyTheStripsOfItsRow) {
    const std::pair<int, Frames> rows[] = {
        {kAll, Joined({StripPackets(kLeftStrip, kOff), StripPackets(kRightStrip, kOff),
                       StripPackets(kBottomStrip, kOff)})},
        {kLeft, StripPackets(kLeftStrip, kOff)},
        {kRight, StripPackets(kRightStrip, kOff)},
        {kBottom, StripPackets(kBottomStrip, kOff)},
    };
    for (const auto& [selection, dark] : rows) {
        model->clearReceived();
        State().stripSelection = static_cast<std::uint8_t>(selection);
        bench.positions = {};
        bench.OnMove(MoveMinus1);  // lights the row's last LED: the last packet of its last strip
        Frames expected = dark;
        auto& last = expected.back();
        // Byte 2 of a packet is taken as the count of colour bytes that start at byte 3, so the
        // last three of those belong to the last LED.
        std::fill(last.begin() + 3 + last[2] - 3, last.begin() + 3 + last[2], 0xFF);
        EXPECT_EQ(model->received(), expected) << "selection " << selection;
    }
}

// --- Reset ---------------------------------------------------------------------------

TEST_F(PatternEngineTest, ResetTurnsTheLedsOffWaitsASecondThenSendsTheResetFrame) {
    // All On first, on the bottom strip, so Reset has lit LEDs to turn off.
    State().stripSelection = kBottom;
    bench.OnBasicTest(AllOn);
    bench.positions = {7, 8, 9, 10};
    State().chaseRunning = 1;
    model->clearReceived();
    // Clearing the trace leaves only Reset's frames: the off packets, then the reset frame. The
    // gap between the last two entries, on the platform clock, is the one-second wait.
    platform.bus.clearTrace();

    bench.OnReset();

    sim::Report reset = Padded({0x62, 0x51, 0x4C, 0x6F});
    reset[63] = 0x18;
    EXPECT_EQ(model->received(), Joined({StripPackets(kBottomStrip, kOff), {reset}}));
    EXPECT_TRUE(LedsIn(kWhite).empty());
    EXPECT_EQ(bench.positions, Positions{});
    EXPECT_EQ(State().chaseRunning.load(), 0u);
    const auto trace = platform.bus.trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[2].time - trace[1].time, std::chrono::milliseconds(1000));
}

// --- Random Color ----------------------------------------------------------------------

TEST_F(PatternEngineTest, RandomColourDrawsTheFixedSequenceShowsItAndFillsTheChosenStrips) {
    // A fresh generator reproduces the bench's draws: three per press, in red, green, blue order,
    // continuing across presses.
    ColourGenerator fresh;
    const auto draw = [&fresh] { return static_cast<std::uint8_t>(fresh()); };
    const int selections[] = {kAll, kLeft};
    for (int selection : selections) {
        State().stripSelection = static_cast<std::uint8_t>(selection);
        model->clearReceived();
        // No chase is running, so the press sends the colour frames instead of only changing the
        // colour.
        State().chaseRunning = 0;
        const Colour colour{draw(), draw(), draw()};

        bench.OnRandomColour();

        EXPECT_EQ(State().currentColour, colour);
        EXPECT_EQ(view.ControlText(Red), std::to_string(colour[0]));
        EXPECT_EQ(view.ControlText(Green), std::to_string(colour[1]));
        EXPECT_EQ(view.ControlText(Blue), std::to_string(colour[2]));
        EXPECT_EQ(model->received(),
                  selection == kAll ? AllStrips(colour) : StripPackets(kLeftStrip, colour));
        // All covers 128 LEDs; the left strip alone covers 48.
        EXPECT_EQ(LedsIn(colour).size(), selection == kAll ? 128u : 48u);
    }
}

}  // namespace
}  // namespace orv::utility
