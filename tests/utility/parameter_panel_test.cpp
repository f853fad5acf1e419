// The parameter panels: what a read, Save, Default and Switch put on the wire, what the
// controls show and collect, and the messages of every failure.
#include <gtest/gtest.h>

#include <algorithm>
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

using ui::RecordedMessage;

// Fills every byte of a touch block with consecutive values from start. The uint8_t cast wraps
// past 0xFF. Each byte's position can then be recognised in a sent frame; for example, start 0x31
// gives 0x31, 0x32 and so on.
sim::TouchBlock NumberedBlock(std::uint8_t start) {
    sim::TouchBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(start + i);
    return block;
}

// SetUp plugs one Model into the in-process bus and keeps a typed pointer to it. Tests set the
// model's blocks before calling Start, because Start runs the dialog's init, which reads them from
// the model.
template <typename Model>
class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // plug returns the id used later to unplug the device or change its answer mode. model()
        // hands back a base reference, cast back to Model because that is the type just plugged.
        device = platform.bus.plug(std::make_unique<Model>());
        model = &static_cast<Model&>(platform.bus.model(device));
    }
    // Clearing the recorded messages and received frames after init means every later assertion
    // sees only what the test's own actions produced.
    void Start() {
        dialog.OnInitDialog();
        view.messages.clear();
        model->clearReceived();
    }
    // back() on an empty list is undefined, so this is called only after an action that sends a
    // frame.
    const sim::Report& LastFrame() const { return model->received().back(); }

    sim::InProcessPlatform platform;
    ui::RecordingView view;
    // Declared after platform and view, so both are already constructed when the dialog takes
    // them.
    CRID_Edezove_DezereDlg dialog{view, platform};
    // Stays -1 until SetUp plugs the model.
    sim::DeviceId device = -1;
    Model* model = nullptr;
};

using TouchPanelTest = PanelFixture<sim::TouchController>;
using LedPanelTest = PanelFixture<sim::LedController>;

// Every block byte carries a distinct value, so a misplaced byte shows. The combo and index bytes
// are then overwritten with values their controls accept, so the LogOn collection sends them back
// unchanged.
TEST_F(TouchPanelTest, SaveSendsThePreservedBytesBackAndZerosAfterTheBlock) {
    model->currentBlock = NumberedBlock(0x31);
    model->currentBlock[4] = 0x80;  // inBaudRate 9600, so the combo keeps the value
    model->currentBlock[5] = 0x25;
    // Bytes 4 to 7 form one little-endian word: 0x80, 0x25, 0, 0 reads as 0x2580.
    model->currentBlock[6] = model->currentBlock[7] = 0;
    model->currentBlock[15] = 0x00;  // comBaudRate 1200
    model->currentBlock[16] = 0x04;
    model->currentBlock[17] = model->currentBlock[18] = 0;
    // Bytes read as combo indexes get 1, an item each list holds. The out-of-list cases below show
    // that other values are collected as 0xFF.
    for (int index : {8, 10, 13, 19}) model->currentBlock[static_cast<std::size_t>(index)] = 1;
    for (int flag : {11, 12, 20}) model->currentBlock[static_cast<std::size_t>(flag)] = 1;
    Start();

    dialog.OnClicked(id::LogOn);  // a collection must not change what was read
    dialog.OnClicked(id::Save);
    const sim::Report& frame = LastFrame();
    // The save goes out as one 64-byte report.
    ASSERT_EQ(frame.size(), 64u);
    EXPECT_EQ(frame[0], 0x76);
    EXPECT_EQ(frame[3], 0x6B);
    // The 22 block bytes follow the four header bytes, at frame offsets 4 to 25.
    EXPECT_TRUE(std::equal(model->currentBlock.begin(), model->currentBlock.end(), frame.begin() + 4));
    // Offsets 26 to 62 must be zero; byte 63 lies outside the checked range.
    EXPECT_TRUE(std::all_of(frame.begin() + 26, frame.begin() + 63, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{{"Save Successed  :)", "Save Successed  :)"}}));
}

// Default keeps the first four read bytes (frame 4 to 7) and takes frame 8 to 25 from default
// bytes 4 to 21. For example, save[8] is defaultBlock[4], 0x94.
TEST_F(TouchPanelTest, DefaultKeepsTheHeadAndReplacesTheTail) {
    model->currentBlock = NumberedBlock(0x10);
    model->defaultBlock = NumberedBlock(0x90);
    Start();
    dialog.OnClicked(id::Default);

    const sim::Report& save = LastFrame();
    ASSERT_EQ(save[3], 0x6B);
    EXPECT_TRUE(std::equal(save.begin() + 4, save.begin() + 8, model->currentBlock.begin()));
    EXPECT_TRUE(std::equal(save.begin() + 8, save.begin() + 26, model->defaultBlock.begin() + 4));
    // The last byte on its own: defaultBlock[21] is 0x90 + 21 = 0xA5.
    EXPECT_EQ(save[25], model->defaultBlock[21]);
}

// One row: bytes written at offset in the block before the read, the combo that shows them, the
// item expected to be selected (-1 for none), and the value collected back.
struct ShownCase {
    const char* name;
    std::size_t offset;  // in the block
    std::vector<std::uint8_t> bytes;
    int combo;
    int shownItem;
    std::uint32_t collected;  // 32-bit baud or index byte, read back from the save frame
};

class TouchShowCollectTest : public TouchPanelTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(TouchShowCollectTest, ShowsAndCollectsOddValues) {
    const ShownCase& c = GetParam();
    // The offset is cast for iterator arithmetic; the bytes land in the block before Start reads
    // it.
    std::copy(c.bytes.begin(), c.bytes.end(), model->currentBlock.begin() + static_cast<long>(c.offset));
    Start();
    EXPECT_EQ(view.ComboSelection(c.combo), c.shownItem);

    dialog.OnClicked(id::LogOn);  // collects
    dialog.OnClicked(id::Save);
    const sim::Report& frame = LastFrame();
    std::uint32_t value = 0;
    // Rebuilds the value little-endian from the save frame at 4 + offset. For a one-byte case this
    // is just that byte, for example 0xFF in ReportModeSeven.
    for (std::size_t i = 0; i < c.bytes.size(); ++i) value |= static_cast<std::uint32_t>(frame[4 + c.offset + i]) << (8 * i);
    EXPECT_EQ(value, c.collected);
}

// A baud of 0, or 0x3840 = 14400, is not a listed rate: item 3 is shown and 9600 is collected.
// 0x01C200 = 115200 shows item 7. An index byte outside its list (7 for report mode, 6 for
// protocol) selects nothing and is collected as 0xFF. Rotation 3, the last item, is kept.
INSTANTIATE_TEST_SUITE_P(
    Values, TouchShowCollectTest,
    ::testing::Values(ShownCase{"BaudZero", 4, {0, 0, 0, 0}, id::InBaudRate, 3, 9600},
                      ShownCase{"Baud14400", 15, {0x40, 0x38, 0, 0}, id::ComBaudRate, 3, 9600},
                      ShownCase{"Baud115200", 4, {0x00, 0xC2, 0x01, 0x00}, id::InBaudRate, 7, 115200},
                      ShownCase{"ReportModeSeven", 13, {7}, id::UsbReportMode, -1, 0xFF},
                      ShownCase{"RotationLast", 10, {3}, id::Rotation, 3, 3},
                      ShownCase{"ProtocolOutOfList", 19, {6}, id::ComProtocol, -1, 0xFF}),
    [](const auto& info) { return std::string(info.param.name); });

// Typed text does not reach the block until a collection. OnTextChanged collects it, while Save
// alone sends what was read.
TEST_F(TouchPanelTest, TypedValuesAreTakenAtTheNextCollection) {
    Start();
    view.SetControlText(id::UsbPoints, "42");
    dialog.OnClicked(id::Save);
    EXPECT_EQ(LastFrame()[4 + 9], model->currentBlock[9]);  // not yet collected

    // The collection puts 42 into block byte 9, which is frame offset 13.
    dialog.OnTextChanged(id::UsbPoints);
    dialog.OnClicked(id::Save);
    EXPECT_EQ(LastFrame()[4 + 9], 42);

    view.SetControlText(id::MouseRightHold, "300");  // refused: keeps the previous value
    // Cleared so the refusal is the first recorded message.
    view.messages.clear();
    dialog.OnTextChanged(id::MouseRightHold);
    dialog.OnClicked(id::Save);
    // 300 is above 255, so block byte 14 still carries the value read.
    EXPECT_EQ(LastFrame()[4 + 14], model->currentBlock[14]);
    EXPECT_EQ(view.messages.front().text, "Enter an integer between 0 and 255.");
}

// --- Messages --------------------------------------------------------------------

enum class Fault { Unplugged, StatusZero, Silent };

// One failure case: the fault applied after a good init, the button pressed, and the exact message
// list expected. An empty list means the failure shows nothing.
struct MessageCase {
    const char* name;
    Fault fault;
    int button;
    std::vector<RecordedMessage> messages;
};

class TouchMessageTest : public TouchPanelTest, public ::testing::WithParamInterface<MessageCase> {};

// Start runs first so init reads a working device; the fault then affects only the press. Connect
// is reached through dialog.Connect, not OnClicked.
TEST_P(TouchMessageTest, ShowsTheMessagesOfEachFailure) {
    const MessageCase& c = GetParam();
    Start();
    switch (c.fault) {
    // Unplugged removes the device, StatusZero makes its replies carry status 0, and Silent stops
    // it answering.
    case Fault::Unplugged: platform.bus.unplug(device); break;
    case Fault::StatusZero: model->replyStatus = 0; break;
    case Fault::Silent: platform.bus.setAnswerMode(device, sim::AnswerMode::Silent); break;
    }
    if (c.button == id::Connect)
        dialog.Connect();
    else
        dialog.OnClicked(c.button);
    EXPECT_EQ(view.messages, c.messages);
}

const RecordedMessage kConnectFirst{"Please Connect Device First~", "Operate Failed  :("};
const RecordedMessage kSaveFailed{"Save Failed  :(  \r\nPlease Connect Device First~", "Save Failed  :("};
const RecordedMessage kSwitchFailed{"Switch Failed  :(  \r\nPlease Connect Device First~", "Switch Failed  :("};
const RecordedMessage kSwitchDone{"Switch Successed  :)", "Switch Successed  :)"};

// By this table, Save and Switch show a message only when the device is unplugged; a zero status
// or silence shows nothing. Default unplugged shows the connect-first message and then the save
// failure.
INSTANTIATE_TEST_SUITE_P(
    Failures, TouchMessageTest,
    ::testing::Values(MessageCase{"SaveUnplugged", Fault::Unplugged, id::Save, {kSaveFailed}},
                      MessageCase{"SaveStatusZero", Fault::StatusZero, id::Save, {}},
                      MessageCase{"SaveSilent", Fault::Silent, id::Save, {}},
                      MessageCase{"DefaultUnplugged", Fault::Unplugged, id::Default, {kConnectFirst, kSaveFailed}},
                      // 0x6E's status read times out and closes the link: the save cannot go out.
                      MessageCase{"DefaultSilent", Fault::Silent, id::Default, {kSaveFailed}},
                      MessageCase{"SwitchUnplugged", Fault::Unplugged, id::PowerSwitch, {kSwitchFailed}},
                      MessageCase{"SwitchStatusZero", Fault::StatusZero, id::PowerSwitch, {}},
                      MessageCase{"SwitchSilent", Fault::Silent, id::PowerSwitch, {}},
                      MessageCase{"ConnectStatusZero", Fault::StatusZero, id::Connect, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A Switch that is answered sends a frame with 0x13 in byte 3 and records one success message.
TEST_F(TouchPanelTest, SwitchAnsweredSaysSo) {
    Start();
    dialog.OnClicked(id::PowerSwitch);
    EXPECT_EQ(LastFrame()[3], 0x13);
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{kSwitchDone}));
}

// The model now holds 99 in byte 9, but its reply carries status 0. The control must keep the text
// shown before the read.
TEST_F(TouchPanelTest, ReadWithStatusZeroKeepsWhatTheControlsShowed) {
    Start();
    const std::string shown = view.ControlText(id::UsbPoints);
    model->currentBlock[9] = 99;
    model->replyStatus = 0;
    dialog.Connect();
    EXPECT_EQ(view.ControlText(id::UsbPoints), shown);
}

// --- LED controller ----------------------------------------------------------------

TEST_F(LedPanelTest, ZonesShowReadAndSaveWithZerosAfterTheBlock) {
    // The five zone bytes appear as decimal text in five controls, in block order.
    model->currentBlock = {11, 22, 33, 44, 55};
    Start();
    EXPECT_EQ(view.ControlText(id::LeftTop), "11");
    EXPECT_EQ(view.ControlText(id::LeftBottom), "22");
    EXPECT_EQ(view.ControlText(id::RightTop), "33");
    EXPECT_EQ(view.ControlText(id::RightBottom), "44");
    EXPECT_EQ(view.ControlText(id::MiddleBottom), "55");

    dialog.OnClicked(id::Save);
    const sim::Report& frame = LastFrame();
    // LED frames start with 0x62 where the touch panel's start with 0x76.
    EXPECT_EQ(frame[0], 0x62);
    EXPECT_EQ(frame[3], 0x6B);
    EXPECT_TRUE(std::equal(model->currentBlock.begin(), model->currentBlock.end(), frame.begin() + 4));
    // The five block bytes take frame offsets 4 to 8; offsets 9 to 62 must be zero.
    EXPECT_TRUE(std::all_of(frame.begin() + 9, frame.begin() + 63, [](std::uint8_t b) { return b == 0; }));
}

TEST_F(LedPanelTest, SpinStepsStayWithinOneToHundredAndTakeTypedValues) {
    model->currentBlock = {100, 1, 50, 50, 50};
    Start();
    // A step up from 100 leaves 100, and at 1229 a step down from 1 leaves 1. The spin clamps at
    // its ends instead of wrapping.
    dialog.OnSpinDelta(1120, +1);  // Left-Top at 100 upward
    EXPECT_EQ(view.ControlText(id::LeftTop), "100");
    dialog.OnSpinDelta(1122, -1);  // Left-Bottom at 1 downward
    EXPECT_EQ(view.ControlText(id::LeftBottom), "1");

    view.SetControlText(id::MiddleBottom, "70");  // typed, then a step elsewhere collects it
    // The step takes Right-Top from 50 to 51 and also collects the 70 typed into Middle-Bottom.
    dialog.OnSpinDelta(1121, +1);
    EXPECT_EQ(view.ControlText(id::RightTop), "51");
    dialog.OnClicked(id::Save);
    const sim::Report& frame = LastFrame();
    // The saved order follows the block: Left-Top, Left-Bottom, Right-Top, Right-Bottom,
    // Middle-Bottom.
    EXPECT_EQ(std::vector<std::uint8_t>(frame.begin() + 4, frame.begin() + 9),
              (std::vector<std::uint8_t>{100, 1, 51, 50, 70}));
}

// On the LED panel, PowerSwitch neither sends a frame nor records a message.
TEST_F(LedPanelTest, SwitchSendsNothingAndShowsNothing) {
    Start();
    dialog.OnClicked(id::PowerSwitch);
    EXPECT_TRUE(model->received().empty());
    EXPECT_TRUE(view.messages.empty());
}

}  // namespace
}  // namespace orv::utility
