#include "utility/touch/parameter_panel.h"

#include <algorithm>
#include <string>

#include "protocol/command_frame.h"
#include "utility/shell/control_ids.h"

namespace orv::utility {

namespace {

constexpr std::uint8_t kSaveParameters = 0x6B;
constexpr std::uint8_t kSwitch = 0x13;

constexpr const char* kConnectFirst = "Please Connect Device First~";
constexpr const char* kOperateFailed = "Operate Failed  :(";
constexpr const char* kSaveFailedText = "Save Failed  :(  \r\nPlease Connect Device First~";
constexpr const char* kSaveFailed = "Save Failed  :(";
constexpr const char* kSaveDone = "Save Successed  :)";
constexpr const char* kSwitchFailedText = "Switch Failed  :(  \r\nPlease Connect Device First~";
constexpr const char* kSwitchFailed = "Switch Failed  :(";
constexpr const char* kSwitchDone = "Switch Successed  :)";

constexpr int kSpinToEdit = id::LeftTopSpin - id::LeftTop;

// An index with no item leaves the combo without a selection.
void SelectIndex(ui::DialogView& view, int combo, std::uint8_t index, int items) {
    view.SetComboSelection(combo, index < items ? index : -1);
}

// A combo without a selection gives 0xFF for an index field.
std::uint8_t IndexOf(const ui::DialogView& view, int combo) {
    const int item = view.ComboSelection(combo);
    return item < 0 ? 0xFF : static_cast<std::uint8_t>(item);
}

}  // namespace

ParameterPanel::ParameterPanel(ui::DialogView& view_, FramePort& frames_, const DeviceState& state_,
                               const DialogMembers& members_, std::function<bool()> pullMembers_)
    : view(view_), frames(frames_), state(state_), members(members_), pullMembers(std::move(pullMembers_)) {}

bool ParameterPanel::Send(std::uint8_t code, std::span<const std::uint8_t> parameters) {
    BuildAddressedFrame(frames.commandFrame, state.frameAddress, code, parameters);
    return frames.SendFrame();
}

void ParameterPanel::ReadParameterBlock() {
    if (Send(kReadDefaultParameters))
        frames.ReadStatus();  // the default block is not used here
    else
        view.ShowMessage(kConnectFirst, kOperateFailed);

    if (!Send(kReadParameters)) {
        view.ShowMessage(kConnectFirst, kOperateFailed);
        return;
    }
    if (!Answered(frames.ReadStatus())) return;
    const auto reply = std::span<const std::uint8_t>(frames.replyFrame).subspan(4);
    if (Touch())
        touchBlock = TouchParameterBlock::Decode(reply.first<TouchParameterBlock::kSize>());
    else
        zoneBlock = ZoneBrightnessBlock::Decode(reply.first<ZoneBrightnessBlock::kSize>());
    ShowParameterBlock();
}

void ParameterPanel::ShowParameterBlock() {
    showing = true;
    ShowBlockControls();
    showing = false;
}

void ParameterPanel::OnEditChanged() {
    if (!showing) CollectParameterBlock();
}

void ParameterPanel::ShowBlockControls() {
    if (!Touch()) {
        for (int edit = id::LeftTop; edit <= id::MiddleBottom; ++edit)
            view.SetControlText(edit, std::to_string(Zone(edit)));
        return;
    }
    const TouchParameterBlock& b = touchBlock;
    view.SetControlText(id::UsbPoints, std::to_string(b.usbPoints));
    view.SetControlText(id::MouseRightHold, std::to_string(b.mouseRightHold));
    view.SetChecked(id::XSwap, b.xSwap == 1);
    view.SetChecked(id::YSwap, b.ySwap == 1);
    view.SetChecked(id::LogOn, b.logOn == 1);
    SelectIndex(view, id::UsbReportMode, b.usbReportMode, kReportModeItems);
    SelectIndex(view, id::ComProtocol, b.comProtocol, kProtocolItems);
    SelectIndex(view, id::InProtocol, b.inProtocol, kProtocolItems);
    SelectIndex(view, id::Rotation, b.rotation, kRotationItems);
    view.SetComboSelection(id::ComBaudRate, BaudItem(b.comBaudRate));
    view.SetComboSelection(id::InBaudRate, BaudItem(b.inBaudRate));
}

void ParameterPanel::CollectParameterBlock() {
    pullMembers();  // a refused field keeps its previous member value
    if (!Touch()) {
        const auto& z = members.zoneBrightness;  // members in control id order 1115..1119
        zoneBlock = {z[0], z[2], z[1], z[3], z[4]};
        return;
    }
    TouchParameterBlock& b = touchBlock;
    b.usbPoints = members.usbPoints;
    b.mouseRightHold = members.mouseRightHold;
    b.xSwap = members.xSwap ? 1 : 0;
    b.ySwap = members.ySwap ? 1 : 0;
    b.logOn = members.logOn ? 1 : 0;
    b.usbReportMode = IndexOf(view, id::UsbReportMode);
    b.comProtocol = IndexOf(view, id::ComProtocol);
    b.inProtocol = IndexOf(view, id::InProtocol);
    b.rotation = IndexOf(view, id::Rotation);
    b.comBaudRate = BaudOfItem(view.ComboSelection(id::ComBaudRate));
    b.inBaudRate = BaudOfItem(view.ComboSelection(id::InBaudRate));
}

void ParameterPanel::SaveParameterBlock() {
    std::array<std::uint8_t, TouchParameterBlock::kSize> bytes{};
    std::span<const std::uint8_t> block;
    if (Touch()) {
        touchBlock.Encode(std::span(bytes));
        block = bytes;
    } else {
        zoneBlock.Encode(std::span(bytes).first<ZoneBrightnessBlock::kSize>());
        block = std::span(bytes).first(ZoneBrightnessBlock::kSize);
    }
    if (!Send(kSaveParameters, block)) {
        view.ShowMessage(kSaveFailedText, kSaveFailed);
        return;
    }
    if (Answered(frames.ReadStatus())) view.ShowMessage(kSaveDone, kSaveDone);
}

void ParameterPanel::TakeDefaults() {
    const auto reply = std::span<const std::uint8_t>(frames.replyFrame);
    if (Touch()) {
        // The first preserved range keeps its value; offsets 4 to 21 are replaced.
        std::array<std::uint8_t, TouchParameterBlock::kSize> bytes{};
        touchBlock.Encode(std::span(bytes));
        std::copy(reply.begin() + 8, reply.begin() + 26, bytes.begin() + 4);
        touchBlock = TouchParameterBlock::Decode(std::span<const std::uint8_t, TouchParameterBlock::kSize>(bytes));
    } else {
        zoneBlock = ZoneBrightnessBlock::Decode(reply.subspan(4).first<ZoneBrightnessBlock::kSize>());
    }
}

void ParameterPanel::RestoreDefaultParameters() {
    if (!Send(kReadDefaultParameters))
        view.ShowMessage(kConnectFirst, kOperateFailed);
    else if (Answered(frames.ReadStatus()))
        TakeDefaults();
    SaveParameterBlock();
    ShowParameterBlock();
}

void ParameterPanel::SwitchTouchController() {
    if (!Touch()) return;
    if (!Send(kSwitch)) {
        view.ShowMessage(kSwitchFailedText, kSwitchFailed);
        return;
    }
    if (Answered(frames.ReadStatus())) view.ShowMessage(kSwitchDone, kSwitchDone);
}

std::uint8_t& ParameterPanel::Zone(int editId) {
    switch (editId) {
    case id::LeftTop: return zoneBlock.leftTop;
    case id::LeftBottom: return zoneBlock.leftBottom;
    case id::RightTop: return zoneBlock.rightTop;
    case id::RightBottom: return zoneBlock.rightBottom;
    default: return zoneBlock.middleBottom;
    }
}

void ParameterPanel::StepBrightness(int spinId, int delta) {
    CollectParameterBlock();
    const int edit = spinId - kSpinToEdit;
    std::uint8_t& zone = Zone(edit);
    zone = static_cast<std::uint8_t>(std::clamp(zone + (delta > 0 ? 1 : -1), 1, 100));
    view.SetControlText(edit, std::to_string(zone));
}

}  // namespace orv::utility
