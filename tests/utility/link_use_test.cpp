// How the dialog uses the HID backend: the time-outs that reach it for the frame send
// and the status read, and that no handle stays open after a failed transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "tests/utility/watched_platform.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

using namespace std::chrono_literals;
using Waits = std::vector<std::chrono::milliseconds>;

class LinkUseTest : public ::testing::Test {
protected:
    test::WatchedPlatform platform;
    ui::RecordingView view;
    CRID_Edezove_DezereDlg dialog{view, platform};
};

struct TimeoutCase {
    const char* name;
    bool led;
    int button;  // 0: Connect at start-up only
    Waits writes;
    Waits reads;
};

class FrameTimeoutTest : public LinkUseTest, public ::testing::WithParamInterface<TimeoutCase> {};

// Every frame goes out with 200 ms and every status read waits 1000 ms.
TEST_P(FrameTimeoutTest, ReachTheBackendAsSendAndStatusLimits) {
    const TimeoutCase& c = GetParam();
    if (c.led)
        platform.bus.add<sim::LedController>();
    else
        platform.bus.add<sim::TouchController>();
    dialog.OnInitDialog();
    if (c.button) {
        platform.watched.writeTimeouts.clear();
        platform.watched.readTimeouts.clear();
        dialog.MutableState().operatorRole = 1;
        dialog.OnClicked(c.button);
    }
    EXPECT_EQ(platform.watched.writeTimeouts, c.writes);
    EXPECT_EQ(platform.watched.readTimeouts, c.reads);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameTimeoutTest,
    ::testing::Values(TimeoutCase{"ConnectReadsTheBlock", false, 0, {200ms, 200ms}, {1000ms, 1000ms}},
                      TimeoutCase{"Save", false, id::Save, {200ms}, {1000ms}},
                      TimeoutCase{"Default", true, id::Default, {200ms, 200ms}, {1000ms, 1000ms}},
                      TimeoutCase{"LogClear", false, id::LogClear,
                                  {200ms, 200ms, 200ms}, {1000ms, 1000ms, 1000ms}},  // after Connect's two
                      TimeoutCase{"AllLedsOn", true, id::AllOn, Waits(8, 200ms), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A controller that stops answering spends exactly the status wait on the clock.
TEST_F(LinkUseTest, SilentControllerSpendsTheStatusWaitOnTheFakeClock) {
    const sim::DeviceId touch = platform.bus.plug(std::make_unique<sim::TouchController>());
    dialog.OnInitDialog();
    platform.bus.setAnswerMode(touch, sim::AnswerMode::Silent);
    const auto before = platform.fakeClock.now();
    dialog.OnClicked(id::Save);
    EXPECT_EQ(platform.fakeClock.now() - before, 1000ms);
}

enum class Fault { Silent, Unplugged, Refused, Late };

struct CloseCase {
    const char* name;
    Fault fault;
    bool linkUp;  // a refusal is an answer: the link stays
};

class HandleCloseTest : public LinkUseTest, public ::testing::WithParamInterface<CloseCase> {};

// The first failed transfer closes every handle the link holds; a later Connect opens
// them again.
TEST_P(HandleCloseTest, FailedTransferLeavesNoHandleOpen) {
    const CloseCase& c = GetParam();
    const sim::DeviceId touch = platform.bus.plug(std::make_unique<sim::TouchController>());
    dialog.OnInitDialog();
    ASSERT_EQ(platform.watched.StillOpen(), 2) << "write and read handle";

    switch (c.fault) {
    case Fault::Silent: platform.bus.setAnswerMode(touch, sim::AnswerMode::Silent); break;
    case Fault::Late: platform.bus.setAnswerMode(touch, sim::AnswerMode::Late, 1001ms); break;
    case Fault::Unplugged: platform.bus.unplug(touch); break;
    case Fault::Refused: static_cast<sim::TouchController&>(platform.bus.model(touch)).replyStatus = 0; break;
    }
    dialog.OnClicked(id::Save);
    EXPECT_EQ(platform.watched.StillOpen(), c.linkUp ? 2 : 0);
    EXPECT_EQ(dialog.Link().IsConnected(), c.linkUp ? 1 : 0);

    platform.bus.setAnswerMode(touch, sim::AnswerMode::Normal);
    if (c.fault == Fault::Unplugged) platform.bus.replug(touch);
    dialog.OnClicked(id::Connect);
    EXPECT_EQ(platform.watched.StillOpen(), 2);
}

INSTANTIATE_TEST_SUITE_P(Faults, HandleCloseTest,
                         ::testing::Values(CloseCase{"Silent", Fault::Silent, false},
                                           CloseCase{"Late", Fault::Late, false},
                                           CloseCase{"Unplugged", Fault::Unplugged, false},
                                           CloseCase{"Refused", Fault::Refused, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkUseTest, SearchesThatTakeNothingCloseWhatTheyOpened) {
    platform.bus.add<sim::TouchController>(0x1111, 0x2222);  // no controller of this program
    dialog.OnInitDialog();
    EXPECT_GT(platform.watched.opens, 0);
    EXPECT_EQ(platform.watched.StillOpen(), 0);
}

}  // namespace
}  // namespace orv::utility
