// The chase worker: the step sequence on the virtual controller, and the rules that
// keep it and the dialog apart (one worker at a time, no frame after a stopping
// button's frames, a long delay neither blocks a restart nor lets an old worker step).
// Built for ThreadSanitizer by scripts/test-tsan.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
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
namespace {

using namespace orv::utility::testing;
using std::chrono::milliseconds;

// The worker's sleep, ended only by the test (Pass) or by a stop: time never runs.
class StepGate : public ChaseWaiter {
public:
    explicit StepGate(FramePort& port) : port(port) {}

    void Sleep(std::unique_lock<std::mutex>& lock, milliseconds delay,
               const std::function<bool()>& stopped) override {
        delays.push_back(delay);
        mostSleepers = std::max(mostSleepers, ++sleepers);
        change.notify_all();
        change.wait(lock, [&] { return stopped() || passes > 0; });
        if (!stopped()) --passes;
        --sleepers;
    }
    void Wake() override { change.notify_all(); }

    // The delay of the current sleep has passed.
    void Pass() {
        auto lock = port.Exclusive();
        ++passes;
        change.notify_all();
    }
    // Returns once a worker has stepped and sleeps again.
    void AwaitSleep() {
        auto lock = port.Exclusive();
        change.wait(lock, [&] { return sleepers > 0 && passes == 0; });
    }
    std::vector<milliseconds> Delays() {
        auto lock = port.Exclusive();
        return delays;
    }
    int MostSleepers() {
        auto lock = port.Exclusive();
        return mostSleepers;
    }

private:
    FramePort& port;
    std::condition_variable change;
    int sleepers = 0;
    int mostSleepers = 0;
    int passes = 0;
    std::vector<milliseconds> delays;
};

class ChaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        model = &static_cast<sim::LedController&>(
            platform.bus.model(platform.bus.plug(std::make_unique<sim::LedController>())));
        dialog.OnInitDialog();
        State().chaseDelay = 1000;
        model->clearReceived();
    }
    // A bench on the dialog's link whose worker sleeps on the gate, or on the steady
    // clock when real is set. The edits' exchange with the window is not under test.
    void MakeBench(bool real = false) {
        auto waiter = real ? std::unique_ptr<ChaseWaiter>(std::make_unique<ConditionWaiter>())
                           : std::make_unique<StepGate>(port);
        gate = real ? nullptr : static_cast<StepGate*>(waiter.get());
        bench.emplace(view, port, State(), members, platform.clock(), [](bool) { return true; },
                      std::move(waiter));
    }
    // Ends the bench, joining its worker: nothing can be sent after this.
    void EndBench() { bench.reset(); }
    void Step() {
        gate->Pass();
        gate->AwaitSleep();
    }
    DeviceState& State() { return dialog.MutableState(); }
    std::set<int> LitLeds() const {
        std::set<int> lit;
        for (std::size_t n = 0; n < sim::LedController::kLedCount; ++n)
            if (model->led(n) != kOff) lit.insert(static_cast<int>(n));
        return lit;
    }

    sim::InProcessPlatform platform;
    ui::RecordingView view;
    CRID_Edezove_DezereDlg dialog{view, platform};
    FramePort port{dialog.Link()};
    DialogMembers members;
    sim::LedController* model = nullptr;
    StepGate* gate = nullptr;
    std::optional<LedBench> bench;
};

TEST_F(ChaseTest, LightsEveryLedInTurnAndDarkensEachStripAtItsEnd) {
    MakeBench();
    State().stripSelection = 2;
    State().currentColour = kGreen;
    bench->OnChasePattern();
    gate->AwaitSleep();
    EXPECT_EQ(State().stripSelection, 0);

    // Step k lights LED k of the run; the step that lights a strip's last LED also
    // turns that strip dark again.
    for (int k = 0; k < 130; ++k) {
        if (k > 0) Step();
        const int led = k % 128;
        const bool stripEnd = led == 47 || led == 95 || led == 127;
        EXPECT_EQ(LitLeds(), stripEnd ? std::set<int>{} : std::set<int>{led}) << "step " << k;
        if (!stripEnd) {
            EXPECT_EQ(model->led(static_cast<std::size_t>(led)), kGreen) << "step " << k;
        }
    }
    EXPECT_EQ(bench->positions.left, 2);
    EXPECT_EQ(bench->chaseStrip, 1);
    const auto delays = gate->Delays();
    EXPECT_EQ(delays.size(), 130u);
    EXPECT_TRUE(std::all_of(delays.begin(), delays.end(), [](milliseconds d) { return d == milliseconds(1000); }));
    EXPECT_EQ(gate->MostSleepers(), 1);
}

TEST_F(ChaseTest, StartsWithAllOffThenOneStepOfTheLeftStrip) {
    MakeBench();
    bench->positions.left = 5;
    bench->OnChasePattern();
    gate->AwaitSleep();
    Frames step = StripPackets(kLeftStrip, kOff);
    std::fill_n(step[0].begin() + 3 + 15, 3, 0xFF);  // LED 5 in the start-up colour, white
    EXPECT_EQ(model->received(), Joined({AllStrips(kOff), step}));
    EXPECT_EQ(State().chaseRunning.load(), 1u);
}

TEST_F(ChaseTest, RandomColourDuringAChaseOnlyChangesTheColour) {
    MakeBench();
    bench->OnChasePattern();
    gate->AwaitSleep();
    model->clearReceived();
    bench->OnRandomColour();
    EXPECT_TRUE(model->received().empty());
    EXPECT_EQ(State().chaseRunning.load(), 1u);
    const Colour colour = State().currentColour;
    EXPECT_NE(colour, kWhite);
    Step();
    EXPECT_EQ(LitLeds(), std::set<int>{1});
    EXPECT_EQ(model->led(1), colour);
}

TEST_F(ChaseTest, RestartDuringALongDelayNeitherWaitsNorLetsTheOldWorkerStep) {
    MakeBench();
    State().chaseDelay = 60000;
    bench->OnChasePattern();
    gate->AwaitSleep();
    for (int k = 0; k < 49; ++k) Step();  // right strip LEDs 0 and 1 lit: posRight 2
    ASSERT_EQ(bench->chaseStrip, 2);
    model->clearReceived();

    // The old worker sleeps its 60 s and the gate never lets time pass: the press
    // returns only because the sleep is interrupted.
    bench->OnChasePattern();
    gate->AwaitSleep();
    Frames step = StripPackets(kLeftStrip, kOff);
    std::fill_n(step[0].begin() + 3, 3, 0xFF);  // the left strip again, at posLeft 0
    EXPECT_EQ(model->received(), Joined({AllStrips(kOff), step}));
    EXPECT_EQ(bench->positions.right, 2);  // the positions are not reset

    // One pass of the delay: one step, by the new worker only.
    model->clearReceived();
    Step();
    EXPECT_EQ(model->received().size(), 3u);
    EXPECT_EQ(LitLeds(), std::set<int>{1});
    EXPECT_EQ(gate->MostSleepers(), 1);
    EXPECT_EQ(gate->Delays().back(), milliseconds(60000));
}

struct StopCase {
    const char* name;
    std::function<void(LedBench&)> press;
    Frames frames;  // what the press sends, strip selection All
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

Frames MoveFrames() {
    Frames frames = AllStrips(kOff);
    std::fill_n(frames[0].begin() + 3, 3, 0xFF);
    return frames;
}

Frames ResetFrames() {
    sim::Report reset = Padded({0x62, 0x51, 0x4C, 0x6F});
    reset[63] = 0x18;
    return Joined({AllStrips(kOff), {reset}});
}

const StopCase kStoppers[] = {
    {"AllOff", [](LedBench& b) { b.OnBasicTest(id::AllOff); }, AllStrips(kOff)},
    {"AllOn", [](LedBench& b) { b.OnBasicTest(id::AllOn); }, AllStrips(kWhite)},
    {"RedOn", [](LedBench& b) { b.OnBasicTest(id::RedOn); }, Joined({AllStrips(kOff), AllStrips(kRed)})},
    {"SingleColour", [](LedBench& b) { b.OnBasicTest(id::SingleColour); },
     Joined({AllStrips(kOff), AllStrips(kOff), AllStrips(kRed)})},
    {"MovePlus1", [](LedBench& b) { b.OnMove(id::MovePlus1); }, MoveFrames()},
    {"Reset", [](LedBench& b) { b.OnReset(); }, ResetFrames()},
    {"Exit", [](LedBench& b) { b.StopChase(); }, {}},
};

class ChaseStopTest : public ChaseTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ChaseStopTest, NoChaseFrameFollowsTheButtonsFrames) {
    MakeBench();
    State().chaseDelay = 60000;
    bench->OnChasePattern();
    gate->AwaitSleep();
    Step();
    bench->positions = {};
    model->clearReceived();

    GetParam().press(*bench);
    EXPECT_EQ(State().chaseRunning.load(), 0u);
    EndBench();
    EXPECT_EQ(model->received(), GetParam().frames);
}

// The same with a worker that sleeps on the steady clock and steps as fast as it
// can: whatever the worker was doing when the button came, the button's frames are
// the last ones.
TEST_P(ChaseStopTest, NoChaseFrameFollowsTheButtonsFramesWhileTheWorkerRuns) {
    MakeBench(true);
    State().chaseDelay = 1;
    const Frames& frames = GetParam().frames;
    for (int round = 0; round < 20; ++round) {
        EXPECT_TRUE(model->received().empty()) << "after round " << round - 1;
        State().singleColourStep = 0;
        bench->OnChasePattern();
        {
            auto lock = port.Exclusive();
            bench->positions.all = 0;  // the chase never moves it; Move's frames start from LED 0
        }
        GetParam().press(*bench);
        const Frames& sent = model->received();
        ASSERT_GE(sent.size(), frames.size());
        EXPECT_TRUE(std::equal(frames.begin(), frames.end(), sent.end() - static_cast<long>(frames.size())))
            << "round " << round;
        model->clearReceived();
    }
    EndBench();
    EXPECT_TRUE(model->received().empty());
}

INSTANTIATE_TEST_SUITE_P(Buttons, ChaseStopTest, ::testing::ValuesIn(kStoppers),
                         [](const auto& info) { return std::string(info.param.name); });

// A worker asleep in a one-minute step is woken by a restart and by the program's end:
// both joins come back long before the step would have ended (the bound only tells a
// woken worker from one that slept its delay out).
TEST_F(ChaseTest, LongRealDelayEndsAtOnceOnRestartAndAtTheProgramsEnd) {
    MakeBench(true);
    State().chaseDelay = 60000;
    const auto started = std::chrono::steady_clock::now();
    bench->OnChasePattern();
    bench->OnChasePattern();  // joins the first worker, asleep for a minute
    bench->StopChase();
    EndBench();               // joins the second one
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(State().chaseRunning.load(), 0u);
}

TEST_F(ChaseTest, ChaseGoesOnWithoutEffectOnceTheControllerIsGone) {
    MakeBench();
    bench->OnChasePattern();
    gate->AwaitSleep();
    platform.bus.unplug(platform.bus.idOf(*model));
    model->clearReceived();
    Step();
    Step();
    EXPECT_TRUE(model->received().empty());
    EXPECT_EQ(bench->positions.left, 3);
    EXPECT_FALSE(dialog.Link().IsConnected());
    bench->StopChase();
}

}  // namespace
}  // namespace orv::utility
