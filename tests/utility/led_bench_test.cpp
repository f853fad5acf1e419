// The LED bench: the strip frames of every Basic Test button, the LEDs they light on
// the controller, the strip settings and both forms of SET.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/checksum8.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "tests/utility/led_frames.h"
#include "ui/dialog/recording_view.h"
#include "utility/ledbench/led_bench.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

using namespace orv::utility::testing;
using ui::RecordedMessage;

// Fixture with one LED controller on the bus and an initialised dialog; the start-up boxes and
// frames are cleared in SetUp so each test sees only the traffic it causes.
class LedBenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // plug() returns the device id, and model() gives back the base model, which is cast to
        // LedController for its inspection calls.
        model = &static_cast<sim::LedController&>(
            platform.bus.model(platform.bus.plug(std::make_unique<sim::LedController>())));
        dialog.OnInitDialog();
        view.messages.clear();
        model->clearReceived();
    }
    // Writable device state, so tests can preset flags such as chaseRunning or operatorRole before
    // pressing a button.
    DeviceState& State() { return dialog.MutableState(); }
    // Acts like a user's choice: the selection goes into the view first and the bench is told
    // afterwards, so the bench reads the new item from the view.
    void Choose(int combo, int item) {
        view.SetComboSelection(combo, item);
        bench.OnStripSettingChanged(combo);
    }
    // The 1 ms pauses asked for since the test began.
    std::size_t Pauses() const {
        // Only sleeps of exactly 1 ms are counted, over the whole test; callers subtract an
        // earlier count to get the pauses of one action.
        const auto sleeps = platform.fakeClock.sleeps();
        return static_cast<std::size_t>(std::count(sleeps.begin(), sleeps.end(), std::chrono::milliseconds(1)));
    }

    sim::InProcessPlatform platform;
    ui::RecordingView view;
    // Declared after platform and view, which it takes by reference; bench and model follow, bench
    // being a reference into the dialog.
    CRID_Edezove_DezereDlg dialog{view, platform};
    LedBench& bench = dialog.Bench();
    sim::LedController* model = nullptr;
};

// First bottom-strip packet for white: strip code 0x64, packet number 1, byte count 61, then 61
// bytes of 0xFF.
sim::Report BottomWhitePacket1() {
    sim::Report frame = Padded({0x64, 1, 61});
    std::fill_n(frame.begin() + 3, 61, 0xFF);
    return frame;
}

// Second packet holds the remaining 35 of the bottom strip's 96 colour bytes (61 + 35 = 96).
sim::Report BottomWhitePacket2() {
    sim::Report frame = Padded({0x64, 2, 35});
    std::fill_n(frame.begin() + 3, 35, 0xFF);  // and 26 zero bytes after them
    return frame;
}

// strip is the Strip ID combo item: the cases below use 0 for all strips, 1 for left, 2 for right
// and 3 for bottom.
struct FillCase {
    const char* name;
    int strip;  // Strip ID item
    int button;
    Frames frames;
};

// Lets the test framework print a failing case by its name rather than as raw frames.
void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class LedFillTest : public LedBenchTest, public ::testing::WithParamInterface<FillCase> {};

// chaseRunning is set before the press, because every Basic Test button is expected to stop a
// running chase.
TEST_P(LedFillTest, SendsTheGoldenFramesAndStopsTheChase) {
    const FillCase& c = GetParam();
    Choose(id::StripId, c.strip);
    State().chaseRunning = 1;
    bench.OnBasicTest(c.button);
    EXPECT_EQ(model->received(), c.frames);
    EXPECT_EQ(State().chaseRunning.load(), 0u);
    // The controller shows what the strip buffers hold, strip for strip.
    EXPECT_EQ(model->colourBytes(), bench.stripRun);
}

// A colour button (RedOn, GreenOn, BlueOn) sends an all-off pass over the chosen strips before the
// colour pass; AllOn and AllOff send a single pass.
INSTANTIATE_TEST_SUITE_P(
    Buttons, LedFillTest,
    ::testing::Values(
        FillCase{"BottomAllOn", 3, id::AllOn, {BottomWhitePacket1(), BottomWhitePacket2()}},
        FillCase{"AllRedAfterAllOff", 0, id::RedOn, Joined({AllStrips(kOff), AllStrips(kRed)})},
        FillCase{"AllOff", 0, id::AllOff, AllStrips(kOff)},
        FillCase{"AllOn", 0, id::AllOn, AllStrips(kWhite)},
        FillCase{"RightOnly", 2, id::AllOn, StripPackets(kRightStrip, kWhite)},
        FillCase{"LeftGreen", 1, id::GreenOn,
                 Joined({StripPackets(kLeftStrip, kOff), StripPackets(kLeftStrip, kGreen)})},
        FillCase{"BottomBlue", 3, id::BlueOn,
                 Joined({StripPackets(kBottomStrip, kOff), StripPackets(kBottomStrip, kBlue)})}),
    [](const auto& info) { return std::string(info.param.name); });

// With the right strip chosen, only LEDs 48 to 95 may be white: the expectation places the right
// strip's 48 LEDs (144 colour bytes) after the left strip's 48.
TEST_F(LedBenchTest, RightStripSelectionLightsOnlyTheRightStrip) {
    Choose(id::StripId, 2);
    bench.OnBasicTest(id::AllOn);
    for (std::size_t n = 0; n < sim::LedController::kLedCount; ++n)
        EXPECT_EQ(model->led(n), (n >= 48 && n < 96) ? kWhite : kOff) << "LED " << n;
}

// Each SingleColour press sends an all-off pass, then runs the next colour's button, which starts
// with an all-off pass of its own, hence three passes. The colours run red, green, blue and wrap
// back to red on the fourth press, leaving singleColourStep at 1.
TEST_F(LedBenchTest, SingleLedColourCyclesRedGreenBlueOnEveryLed) {
    const Colour shown[] = {kRed, kGreen, kBlue, kRed};
    for (const Colour& colour : shown) {
        model->clearReceived();
        bench.OnBasicTest(id::SingleColour);
        // All LEDs Off, then the colour's own button, which starts with All LEDs Off too.
        EXPECT_EQ(model->received(), Joined({AllStrips(kOff), AllStrips(kOff), AllStrips(colour)}));
        for (std::size_t n = 0; n < sim::LedController::kLedCount; ++n) ASSERT_EQ(model->led(n), colour) << n;
    }
    EXPECT_EQ(State().singleColourStep, 1);
}

// An unknown strip code (0x65) is refused before anything is sent; the bottom strip's 96 bytes
// then go out as two packets.
TEST_F(LedBenchTest, SendStripTakesOnlyTheThreeStripCodes) {
    EXPECT_FALSE(bench.SendStrip(0x65, bench.stripRun));
    EXPECT_TRUE(model->received().empty());
    EXPECT_TRUE(bench.SendStrip(kBottomStrip, bench.BottomStrip()));
    EXPECT_EQ(model->received().size(), 2u);
}

// --- Strip settings ----------------------------------------------------------------

TEST_F(LedBenchTest, CombosSetTheirState) {
    // Board, strip and drive-mode items are stored in the state as the item numbers themselves.
    Choose(id::BoardId, 1);
    Choose(id::StripId, 3);
    Choose(id::DriveMode, 8);
    EXPECT_EQ(State().boardSelection, 1);
    EXPECT_EQ(State().stripSelection, 3);
    EXPECT_EQ(State().driveMode, 8);

    // PWM items 0 to 3 map to 25, 50, 75 and 100 percent.
    const std::uint8_t percents[] = {25, 50, 75, 100};
    for (int item = 0; item < 4; ++item) {
        Choose(id::PwmPercent, item);
        EXPECT_EQ(State().pwmPercent, percents[item]);
    }
    Choose(id::PwmPercent, 0);
    // Item 4 lies past the list, so the percent set by item 0 stays.
    Choose(id::PwmPercent, 4);  // not an item of the list: keeps 25%
    EXPECT_EQ(State().pwmPercent, 25);
}

// The text typed into an edit, the prompts it must raise, the delay and colour it leaves in the
// state, and the edit's text afterwards.
struct EditCase {
    const char* name;
    int edit;
    const char* text;
    std::vector<RecordedMessage> prompts;
    std::uint32_t delay;
    Colour colour;
    const char* shownAfter;  // the edit's text once the members were pushed back
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class LedEditTest : public LedBenchTest, public ::testing::WithParamInterface<EditCase> {};

// Update then change, as the view delivers them. A refused value leaves the defaults (delay 50,
// white), and the edit is rewritten from the kept member, so "70000" is shown as "50" again.
TEST_P(LedEditTest, CopiesOnlyValuesWithinRange) {
    const EditCase& c = GetParam();
    view.SetControlText(c.edit, c.text);
    bench.OnEditUpdate(c.edit);
    bench.OnEditChanged(c.edit);
    EXPECT_EQ(view.messages, c.prompts);
    EXPECT_EQ(State().chaseDelay, c.delay);
    EXPECT_EQ(State().currentColour, c.colour);
    EXPECT_EQ(view.ControlText(c.edit), c.shownAfter);
}

// The bench raises the same prompt texts and caption as the dialog's own data exchange.
const RecordedMessage kDelayRange{"Enter an integer between 1 and 60000.", "Orvane Utility"};
const RecordedMessage kColourRange{"Enter an integer between 0 and 255.", "Orvane Utility"};
const RecordedMessage kNotANumber{"Enter a positive integer.", "Orvane Utility"};

// Each colour edit changes only its own component: Green "17" gives {0xFF, 17, 0xFF} and Blue "0"
// gives {0xFF, 0xFF, 0}. A refused colour text shows "255" afterwards, the component that was
// kept.
INSTANTIATE_TEST_SUITE_P(
    Edits, LedEditTest,
    ::testing::Values(EditCase{"DelayTaken", id::Delay, "250", {}, 250, kWhite, "250"},
                      EditCase{"DelayTooLong", id::Delay, "70000", {kDelayRange}, 50, kWhite, "50"},
                      EditCase{"DelayZero", id::Delay, "0", {kDelayRange}, 50, kWhite, "50"},
                      EditCase{"DelayNotANumber", id::Delay, "fast", {kNotANumber}, 50, kWhite, "50"},
                      EditCase{"GreenTaken", id::Green, "17", {}, 50, {0xFF, 17, 0xFF}, "17"},
                      EditCase{"RedTooBright", id::Red, "300", {kColourRange}, 50, kWhite, "255"},
                      EditCase{"RedNotANumber", id::Red, "x", {kNotANumber}, 50, kWhite, "255"},
                      EditCase{"GreenBlank", id::Green, "", {kNotANumber}, 50, kWhite, "255"},
                      EditCase{"BlueNegative", id::Blue, "-1", {kColourRange}, 50, kWhite, "255"},
                      EditCase{"BlueMax", id::Blue, "255", {}, 50, kWhite, "255"},
                      EditCase{"BlueZero", id::Blue, "0", {}, 50, {0xFF, 0xFF, 0}, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// After a refused colour the focus stays on that edit, so the user can correct it.
TEST_F(LedBenchTest, RefusedEditKeepsTheFocus) {
    view.SetControlText(id::Blue, "256");
    bench.OnEditUpdate(id::Blue);
    EXPECT_EQ(view.FocusedControl(), id::Blue);
}

// --- SET -----------------------------------------------------------------------------

TEST_F(LedBenchTest, SetWithoutDebugSendsTheEightSettingFrames) {
    // Clearing Debug before SET selects the eight-frame form of SET.
    view.SetChecked(id::Debug, false);
    bench.OnDebugClicked();
    // PWM item 1 is 50%, which the 0x67 frames carry as 0x32; drive-mode item 2 reaches the 0x72
    // frame as 0x02.
    Choose(id::PwmPercent, 1);
    Choose(id::DriveMode, 2);  // "RED"
    const std::size_t pausesBefore = Pauses();

    bench.OnSet();
    const Frames expected = {
        Padded({0x67, 0x32, 0x00, 0x00, 0x64}),
        Padded({0x67, 0x32, 0x32, 0x00, 0x64}),
        Padded({0x67, 0x32, 0x32, 0x32, 0x64}),
        Padded({0x71, 0x00}),
        Padded({0x71, 0x01}),
        Padded({0x72, 0x02}),
        Padded({0x6B, 0xE7, 0x07, 0x14, 0x01, 0x00, 0x00, 0xFF, 0x20, 0x0F, 0x00, 0x0F, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xC4}),
        Padded({0x71, 0x00}),
    };
    EXPECT_EQ(model->received(), expected);
    // The model files these frames as settings too, so both records must match the same list.
    EXPECT_EQ(model->setFrames(), expected);
    EXPECT_EQ(model->driveMode, 2);
    // One 1 ms pause per frame sent, eight in all.
    EXPECT_EQ(Pauses() - pausesBefore, 8u);
    EXPECT_TRUE(view.messages.empty());
}

// Debug is left as the fixture has it and no operator role is set, so SET sends nothing.
TEST_F(LedBenchTest, SetWithDebugAndNoLoginSendsNothing) {
    bench.OnSet();
    EXPECT_TRUE(model->received().empty());
}

// The addressed form carries 58 filler bytes from the colour generator.
sim::Report AddressedSetFrame(std::uint8_t mode) {
    // A newly built generator: the role tests expect the bench's first addressed SET to draw this
    // same filler, so the bench's generator must also be fresh at that point.
    ColourGenerator fresh;
    // Five fixed leading bytes, the last one being the drive mode.
    sim::Report frame = Padded({0x62, 0x51, 0x4C, 0x72, mode});
    // Bytes 5 to 62 take 58 successive generator values.
    for (std::size_t i = 5; i < 63; ++i) frame[i] = static_cast<std::uint8_t>(fresh());
    // Byte 63 is the 8-bit checksum of bytes 0 to 62.
    frame[63] = Checksum8(std::span<const std::uint8_t>(frame.data(), 63));
    return frame;
}

// An operator role and whether SET with Debug must send the addressed form for it.
struct RoleCase {
    OperatorRole role;
    bool addressed;
};

void PrintTo(const RoleCase& c, std::ostream* os) { *os << "role " << int{c.role}; }

class LedSetRoleTest : public LedBenchTest, public ::testing::WithParamInterface<RoleCase> {};

// With Debug on, SET sends exactly one frame: the plain 0x72 drive-mode frame or the addressed
// frame, chosen by role; the model takes the mode either way.
TEST_P(LedSetRoleTest, SetWithDebugSendsOneDriveModeFrameByRole) {
    State().operatorRole = GetParam().role;
    Choose(id::DriveMode, 8);  // "WHITE"
    bench.OnSet();
    const sim::Report expected = GetParam().addressed ? AddressedSetFrame(8) : Padded({0x72, 0x08});
    EXPECT_EQ(model->received(), Frames{expected});
    EXPECT_EQ(model->driveMode, 8);
}

// Roles 1, 2, 9 and 188 get the plain frame; roles 3, 4, 8 and 198 get the addressed one.
INSTANTIATE_TEST_SUITE_P(Roles, LedSetRoleTest,
                         ::testing::Values(RoleCase{1, false}, RoleCase{2, false}, RoleCase{9, false},
                                           RoleCase{188, false}, RoleCase{3, true}, RoleCase{4, true},
                                           RoleCase{8, true}, RoleCase{198, true}),
                         [](const auto& info) { return "Role" + std::to_string(info.param.role); });

// Two SETs in a row draw successive filler, so the frames differ, while each one still ends in a
// valid checksum.
TEST_F(LedBenchTest, AddressedSetDrawsFreshFillerEachTime) {
    State().operatorRole = 3;
    bench.OnSet();
    bench.OnSet();
    ASSERT_EQ(model->received().size(), 2u);
    EXPECT_NE(model->received()[0], model->received()[1]);
    EXPECT_EQ(model->received()[1][63], Checksum8(std::span<const std::uint8_t>(model->received()[1].data(), 63)));
}

}  // namespace
}  // namespace orv::utility
