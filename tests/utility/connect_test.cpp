// The main dialog's start-up, Connect and control state, driven through the real
// handlers with a recording view and the in-process devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

using namespace std::chrono_literals;
using ui::RecordedMessage;

// Control IDs that each case's bench flag covers as one group. Each ID is streamed into its
// EXPECT, so a failure names the control that differs.
constexpr int kBench[] = {1002, 1022, 1099, 1094, 1095, 1096, 1097, 1023, 1024, 1028,
                          1029, 1027, 1033, 1030, 1031, 1038, 1034, 1032, 1035, 1098};
// Brightness group. Its last five IDs, 1120 to 1124, are also the spin controls whose range is
// checked whenever the group is enabled.
constexpr int kBrightness[] = {1115, 1116, 1117, 1118, 1119, 1120, 1121, 1122, 1123, 1124};
// Touch parameter group. In the cases below it is enabled only when a touch controller is
// attached.
constexpr int kTouchParameters[] = {1128, 1132, 1129, 1133, 1134, 1001, 1131, 1130, 1125, 1126};

// What Attach plugs into the simulated bus before the dialog starts. None leaves the bus empty.
enum class Attached { None, Touch, Led };

class DialogFixture : public ::testing::Test {
protected:
    // Plugs at most one model and keeps the DeviceId the bus returns. Later calls such as
    // setAnswerMode or unplug use that id to address the device.
    void Attach(Attached what) {
        if (what == Attached::Touch) touch = platform.bus.plug(std::make_unique<sim::TouchController>());
        if (what == Attached::Led) led = platform.bus.plug(std::make_unique<sim::LedController>());
    }

    sim::InProcessPlatform platform;
    ui::RecordingView view;
    // Declared after platform and view because members are built in declaration order. Moving it
    // up would hand the dialog members that are not yet constructed.
    CRID_Edezove_DezereDlg dialog{view, platform};
    // -1 marks that Attach has not plugged this kind of device.
    sim::DeviceId touch = -1;
    sim::DeviceId led = -1;
};

// --- Control state by device and role ---------------------------------------

struct StateCase {
    const char* name;
    Attached attached;
    OperatorRole role;
    const char* title;
    // Each flag is the expected enabled state of one group: bench for kBench, driveAndSet for both
    // DriveMode and Set, and connectedButtons for Save, Default and the three Record buttons.
    bool bench, driveAndSet, debug, brightness, touchParameters, connectedButtons;
    // Expected caption of id::Burning. It differs between an LED controller and the touch or
    // no-device cases.
    const char* button1037;
    bool clear, diagnose;
};

class ControlStateTest : public DialogFixture, public ::testing::WithParamInterface<StateCase> {};

TEST_P(ControlStateTest, EnablesThePanelsThatFit) {
    const StateCase& c = GetParam();
    Attach(c.attached);
    dialog.OnInitDialog();
    // OnInitDialog has already run one Connect with the starting role. The role is set afterwards
    // so that the second Connect lays out the controls for the case's role.
    dialog.MutableState().operatorRole = c.role;
    dialog.Connect();

    EXPECT_EQ(view.Title(), c.title);
    for (int control : kBench) EXPECT_EQ(view.IsControlEnabled(control), c.bench) << control;
    EXPECT_EQ(view.IsControlEnabled(id::DriveMode), c.driveAndSet);
    EXPECT_EQ(view.IsControlEnabled(id::Set), c.driveAndSet);
    EXPECT_EQ(view.IsControlEnabled(id::Debug), c.debug);
    for (int control : kBrightness) EXPECT_EQ(view.IsControlEnabled(control), c.brightness) << control;
    for (int control : kTouchParameters) EXPECT_EQ(view.IsControlEnabled(control), c.touchParameters) << control;
    for (int control : {id::Save, id::Default, id::RecordRead, id::RecordWrite, id::RecordFormat})
        EXPECT_EQ(view.IsControlEnabled(control), c.connectedButtons) << control;
    // These four stay enabled in every case, whatever the device or role.
    for (int control : {id::Connect, id::Exit, id::Update, id::Burning})
        EXPECT_TRUE(view.IsControlEnabled(control)) << control;
    EXPECT_EQ(view.ControlText(id::Burning), c.button1037);
    EXPECT_EQ(view.IsControlEnabled(id::LogClear), c.clear);
    EXPECT_EQ(view.IsControlEnabled(id::LogDiagnose), c.diagnose);
    if (c.brightness) {
        // Once brightness is on, each of its spin controls must span 1 to 100.
        for (int spin = 1120; spin <= 1124; ++spin) EXPECT_EQ(view.Get(spin).spinRange, std::make_pair(1, 100));
    }
    // Neither start-up nor Connect may raise a message box in any of these cases.
    EXPECT_TRUE(view.messages.empty());
}

constexpr const char* kNoDevice = "Orvane Utility V220618 :(  No device detected";
constexpr const char* kTouchTitle = "Orvane Utility V220618 :)  Touch Controller connected";
constexpr const char* kLedTitle = "Orvane Utility V220618 :)  LED Controller connected";

// Reading across the cases: LedRole1 enables every group except touch parameters. LedRole3 keeps
// DriveMode and Set but loses the bench, DEBUG and both log buttons. Role 0 with an LED shows only
// brightness and the connected buttons.
INSTANTIATE_TEST_SUITE_P(
    ByDeviceAndRole, ControlStateTest,
    ::testing::Values(
        // DEBUG is left as it was with no device: enabled, as the dialog starts.
        StateCase{"NoDevice", Attached::None, 0, kNoDevice, false, false, true, false, false, false, "Draw Test",
                  true, false},
        StateCase{"Touch", Attached::Touch, 0, kTouchTitle, false, false, false, false, true, true, "Draw Test",
                  true, false},
        StateCase{"LedRole0", Attached::Led, 0, kLedTitle, false, false, false, true, false, true, "Bruning",
                  true, false},
        StateCase{"LedRole1", Attached::Led, 1, kLedTitle, true, true, true, true, false, true, "Bruning", true,
                  true},
        StateCase{"LedRole3", Attached::Led, 3, kLedTitle, false, true, false, true, false, true, "Bruning", false,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Start-up -----------------------------------------------------------------

TEST_F(DialogFixture, StartUpRunsItsStepsAndConnects) {
    // A single OnInitDialog both prepares the view and connects, so titles holds exactly one entry
    // afterwards.
    Attach(Attached::Led);
    dialog.OnInitDialog();

    EXPECT_TRUE(view.prepared);
    EXPECT_EQ(view.aboutItem, "&About Orvane Utility......");
    EXPECT_TRUE(view.IsChecked(id::Debug));
    EXPECT_TRUE(dialog.Members().debug);
    EXPECT_EQ(view.ControlText(id::Delay), "50");
    EXPECT_EQ(view.ControlText(id::Red), "255");
    // Combo index 3 of PwmPercent goes with the pwmPercent of 100 checked in the state below.
    EXPECT_EQ(view.ComboSelection(id::PwmPercent), 3);
    EXPECT_EQ(view.ComboSelection(id::DriveMode), 0);
    EXPECT_EQ(view.ComboSelection(id::StripId), 0);
    EXPECT_EQ(view.ComboSelection(id::BoardId), 0);
    EXPECT_EQ(view.titles, std::vector<std::string>{kLedTitle});

    const DeviceState& state = dialog.State();
    EXPECT_EQ(state.pwmPercent, 100);
    EXPECT_EQ(state.chaseDelay, 50u);
    EXPECT_EQ(state.currentColour, (std::array<std::uint8_t, 3>{255, 255, 255}));
    EXPECT_EQ(state.adapterAddressValid, 1);
    // The state holds the fake adapter's address, with the valid flag set to 1.
    EXPECT_EQ(state.adapterAddress, *platform.fakeNetwork.address);
    EXPECT_EQ(state.deviceKind, kLedController);
    // An LED controller gets two different addresses, 0x62 and 0x75, while the touch controller
    // below uses 0x76 for both.
    EXPECT_EQ(state.frameAddress, 0x62);
    EXPECT_EQ(state.replyAddress, 0x75);
}

TEST_F(DialogFixture, NoNetworkAdapterLeavesTheAddressInvalid) {
    // Emptying the optional address makes the adapter lookup fail. The state then holds a
    // value-initialised address and a flag of 0, and no message is shown.
    platform.fakeNetwork.address.reset();
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.State().adapterAddressValid, 0);
    EXPECT_EQ(dialog.State().adapterAddress, (platform::AdapterAddress{}));
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(DialogFixture, Vendor2965IsATouchControllerEvenBesideAnLedController) {
    Attach(Attached::Led);
    // A touch controller with vendor 0x2965 plugged beside the LED controller. With both present,
    // the title and both addresses follow the touch controller.
    platform.bus.plug(std::make_unique<sim::TouchController>(0x2965, 0x7777));
    dialog.OnInitDialog();
    EXPECT_EQ(view.Title(), kTouchTitle);
    EXPECT_EQ(dialog.State().frameAddress, 0x76);
    EXPECT_EQ(dialog.State().replyAddress, 0x76);
}

// --- Connect's parameter reads ---------------------------------------------------

TEST_F(DialogFixture, ConnectReadsTheCurrentParameterBlock) {
    // add returns the model itself, so the test can fill its block and later read the frames it
    // received.
    auto& model = platform.bus.add<sim::TouchController>();
    // Values 1 to 22 make each position distinct, so a shifted or dropped byte in the copy fails
    // the comparison.
    for (std::size_t i = 0; i < model.currentBlock.size(); ++i) model.currentBlock[i] = static_cast<std::uint8_t>(i + 1);
    dialog.OnInitDialog();

    // 22 bytes matches the model's block, which comparing the two std::arrays requires.
    std::array<std::uint8_t, 22> held{};
    dialog.Parameters().touchBlock.Encode(std::span(held));
    EXPECT_EQ(held, model.currentBlock);
    const auto& frames = model.received();
    // Exactly two frames. Byte 3 holds 0x6E in the first and 0x6C in the second, and byte 0 of the
    // second is 0x76, the touch controller's frame address.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0][3], 0x6E);
    EXPECT_EQ(frames[1][3], 0x6C);
    EXPECT_EQ(frames[1][0], 0x76);
}

TEST_F(DialogFixture, ConnectToASilentControllerEndsWithinItsTimeOuts) {
    Attach(Attached::Touch);
    platform.bus.setAnswerMode(touch, sim::AnswerMode::Silent);
    const auto before = platform.fakeClock.now();
    dialog.OnInitDialog();

    // 0x6E goes out, its status read times out and closes the link; 0x6C then
    // cannot be sent.
    EXPECT_EQ(platform.fakeClock.now() - before, 1000ms);
    EXPECT_EQ(view.messages,
              (std::vector<RecordedMessage>{{"Please Connect Device First~", "Operate Failed  :("}}));
    // The title was set by detection before the reads failed, so it still names the touch
    // controller while the link is closed.
    EXPECT_EQ(view.Title(), kTouchTitle);
    EXPECT_EQ(dialog.Link().IsConnected(), 0);
}

TEST_F(DialogFixture, UnpluggedControllerKeepsTheTitleUntilTheNextConnect) {
    Attach(Attached::Led);
    dialog.OnInitDialog();
    platform.bus.unplug(led);
    dialog.OnClicked(id::Save);  // any panel action: nothing changes the title
    EXPECT_EQ(view.Title(), kLedTitle);
    // Only a new Connect detects again; this time it finds the bus empty.
    dialog.OnClicked(id::Connect);
    EXPECT_EQ(view.Title(), kNoDevice);
}

// --- Device line ---------------------------------------------------------------

TEST_F(DialogFixture, DeviceLineIsEmptyBeforeALoginAndUpperCaseAfter) {
    Attach(Attached::Led);
    // A second, lower-case device-list entry. The line is not expected to start with it.
    platform.bus.addInstance({true, "usb\\vid_8765&pid_4321\\late", {}});
    dialog.OnInitDialog();
    // Empty because the starting role is 0.
    EXPECT_EQ(view.ControlText(id::DeviceLine), "");

    dialog.MutableState().operatorRole = 1;
    dialog.Connect();
    const std::string line = view.ControlText(id::DeviceLine);
    // The line must start with the label and the identifier in upper case, the same identifier the
    // Devices view shows, and must end with CRLF.
    EXPECT_EQ(line.rfind("Device Info\xEF\xBC\x9AUSB\\VID_126C&PID_4352\\", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST_F(DialogFixture, DeviceListFailuresAreReportedAndConnectGoesOn) {
    Attach(Attached::Led);
    // With the device list refused, start-up reports it once yet still finishes Connect, as the
    // LED title shows.
    platform.bus.setInstanceListRefused(true);
    dialog.OnInitDialog();
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{{"Failed Get System Device List!!!:(", "Orvane Utility"}}));
    EXPECT_EQ(view.ControlText(id::DeviceLine), "");
    EXPECT_EQ(view.Title(), kLedTitle);

}

TEST_F(DialogFixture, UnreadableIdentifierIsReportedAndEndsTheScan) {
    // An entry whose identifier cannot be read, placed before a readable one. The scan reports it
    // and stops, so the later entry never reaches the line even with role 1.
    platform.bus.addInstance({false, "", {}});
    platform.bus.addInstance({true, "USB\\VID_2965&PID_5023\\AFTER", {}});
    dialog.MutableState().operatorRole = 1;
    // Connect is called here without OnInitDialog. The role is already 1, so the device line would
    // otherwise be filled.
    dialog.Connect();
    EXPECT_EQ(view.messages,
              (std::vector<RecordedMessage>{{"Failed Get Deivce String Descriptor!!!:(", "Orvane Utility"}}));
    EXPECT_EQ(view.ControlText(id::DeviceLine), "");
}

// --- Keys, Exit, close ---------------------------------------------------------

TEST_F(DialogFixture, EnterAndEscNeverCloseTheDialog) {
    dialog.OnInitDialog();
    // Each of the three text fields takes focus in turn. OnKeyDown returns true for both keys, and
    // the view stays open throughout.
    for (int focus : {id::Customer, id::Staff, id::Password}) {
        view.FocusControl(focus);
        EXPECT_TRUE(dialog.OnKeyDown(ui::Key::Enter));
        EXPECT_TRUE(dialog.OnKeyDown(ui::Key::Escape));
    }
    EXPECT_FALSE(view.closed);
}

TEST_F(DialogFixture, ExitClosesTheLinkAndTheDialog) {
    Attach(Attached::Led);
    dialog.OnInitDialog();
    dialog.OnClicked(id::Exit);
    EXPECT_TRUE(view.closed);
    Frame frame{};
    // After Exit, a write on the link fails, which shows that Exit closed the link as well as the
    // view.
    EXPECT_FALSE(dialog.Link().WriteReport(200ms, frame));
}

}  // namespace
}  // namespace orv::utility

namespace orv::utility {
namespace {

// --- Companions through the dialog ------------------------------------------------

TEST_F(DialogFixture, UpdateWritesOutTheEmbeddedUpdaterAndStartsIt) {
    // Resource 198 holds the program bytes. Update must copy them unchanged to the path and then
    // start that same path.
    platform.fakeResources.programs[198] = {0x7F, 'E', 'L', 'F'};
    dialog.OnInitDialog();
    dialog.OnClicked(id::Update);
    EXPECT_EQ(platform.fakeFiles.written[".//Flashwick.exe"], (std::vector<std::uint8_t>{0x7F, 'E', 'L', 'F'}));
    EXPECT_EQ(platform.fakeProcesses.started, std::vector<std::string>{".//Flashwick.exe"});
}

TEST_F(DialogFixture, DoubleClickStrictlyInsideTheIconOpensTheDevicesView) {
    // Icon rectangle from 500,400 to 532,432. The first click at x 500 lies on its left edge and
    // is ignored; the second, at x 501, is inside.
    view.rects[id::Icon] = {500, 400, 532, 432};
    Attach(Attached::Led);
    dialog.OnInitDialog();
    dialog.OnDialogDoubleClick({500, 410});  // on the border: nothing
    EXPECT_TRUE(view.messages.empty());
    dialog.OnDialogDoubleClick({501, 410});
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].caption, "Devices");
    EXPECT_NE(view.messages[0].text.find("USB\\VID_126C&PID_4352"), std::string::npos);
}

}  // namespace
}  // namespace orv::utility
