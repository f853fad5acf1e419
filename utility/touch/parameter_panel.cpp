/*
 * Moves the connected controller's parameter block between the engine and the dialog's controls.
 * There are two working copies, a touch block and a zone-brightness block, and the device kind in
 * DeviceState picks the one used. Read and Default take the engine's block, store it and show it.
 * Control changes are collected back into the copy, and Save sends the copy. The showing flag
 * keeps text changes made while showing from being collected.
 */
#include "utility/touch/parameter_panel.h"

#include <algorithm>
#include <string>

#include "utility/shell/control_ids.h"

namespace orv::utility {

namespace {

// The offset between a brightness spin id and its edit. It relies on both ranges being in the same
// order, so LeftTopSpin maps to LeftTop.
constexpr int kSpinToEdit = id::LeftTopSpin - id::LeftTop;

// An index with no item leaves the combo without a selection.
void SelectIndex(ui::DialogView& view, int combo, std::uint8_t index, int items) {
    // For example, index 5 in a combo of 4 items gives -1: the combo shows nothing selected.
    view.SetComboSelection(combo, index < items ? index : -1);
}

// A combo without a selection gives 0xFF for an index field.
std::uint8_t IndexOf(const ui::DialogView& view, int combo) {
    const int item = view.ComboSelection(combo);
    return item < 0 ? 0xFF : static_cast<std::uint8_t>(item);
}

}  // namespace

ParameterPanel::ParameterPanel(ui::DialogView& view_, HidLink& link_, FramePort& frames_, const DeviceState& state_,
                               const DialogMembers& members_, std::function<bool()> pullMembers_)
    : view(view_), events(view_), link(link_), frames(frames_), state(state_), members(members_),
      pullMembers(std::move(pullMembers_)) {}

engine::ParameterBlock ParameterPanel::Block() const {
    if (Touch()) return touchBlock;
    return zoneBlock;
}

void ParameterPanel::Take(const engine::ParameterBlock& block) {
    if (const auto* touch = std::get_if<TouchParameterBlock>(&block))
        touchBlock = *touch;
    else
        zoneBlock = std::get<ZoneBrightnessBlock>(block);
}

engine::Result ParameterPanel::ReadParameterBlock() {
    Controller controller = Connected();
    const engine::ParameterResult read = engine::ReadParameters(controller, events);
    // A read with no block returns its result and leaves the working copies and the controls as
    // they were.
    if (!read.block) return read.result;
    Take(*read.block);
    ShowParameterBlock();
    return read.result;
}

void ParameterPanel::ShowParameterBlock() {
    // The flag is set around the fill, so OnEditChanged ignores the texts it produces.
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
        // The members are ordered leftTop, rightTop, leftBottom, rightBottom, middleBottom, while
        // the block lists both left zones first. That is why the indices run 0, 2, 1, 3, 4.
        zoneBlock = {z[0], z[2], z[1], z[3], z[4]};
        return;
    }
    TouchParameterBlock& b = touchBlock;
    b.usbPoints = members.usbPoints;
    b.mouseRightHold = members.mouseRightHold;
    // Flags are stored as 1 or 0, which is what ShowBlockControls tests for.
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

engine::Result ParameterPanel::SaveParameterBlock() {
    Controller controller = Connected();
    return engine::SaveParameters(controller, Block(), events);
}

engine::Result ParameterPanel::RestoreDefaultParameters() {
    Controller controller = Connected();
    const engine::ParameterResult restored = engine::RestoreDefaultParameters(controller, Block(), events);
    Take(*restored.block);
    ShowParameterBlock();
    return restored.result;
}

engine::Result ParameterPanel::SwitchTouchController() {
    Controller controller = Connected();
    return engine::SwitchTouchController(controller, events);
}

// Any id other than the four named edits maps to middleBottom.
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
    // Collecting first keeps any value typed into another zone edit from being lost when the block
    // is written back.
    CollectParameterBlock();
    const int edit = spinId - kSpinToEdit;
    std::uint8_t& zone = Zone(edit);
    // Each notice moves one step, whatever delta's size. The sum is computed as int, so 1 minus 1
    // clamps to 1 and 100 plus 1 clamps to 100, with no uint8_t wraparound.
    zone = static_cast<std::uint8_t>(std::clamp(zone + (delta > 0 ? 1 : -1), 1, 100));
    view.SetControlText(edit, std::to_string(zone));
}

}  // namespace orv::utility
