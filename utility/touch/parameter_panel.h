// The "Touch Paramters" and "LED Brightness" panels: read, show, collect, save and
// reset the connected controller's parameter block, and switch a touch controller.
#pragma once

#include <functional>

#include "ui/dialog/dialog_view.h"
#include "utility/ledbench/frame_port.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"
#include "protocol/parameter_block.h"

namespace orv::utility {

class ParameterPanel {
public:
    // pullMembers pulls every member-bound control into its member, with the prompts.
    ParameterPanel(ui::DialogView& view, FramePort& frames, const DeviceState& state,
                   const DialogMembers& members, std::function<bool()> pullMembers);

    void ReadParameterBlock();
    void ShowParameterBlock();
    void CollectParameterBlock();
    // Text change of edit 1132 or 1129: an operator change is collected; the texts that
    // showing the block puts there are not.
    void OnEditChanged();
    void SaveParameterBlock();
    void RestoreDefaultParameters();
    void SwitchTouchController();
    // A brightness spin control stepped by delta.
    void StepBrightness(int spinId, int delta);

    // Working copies, all zero until the first read.
    TouchParameterBlock touchBlock;
    ZoneBrightnessBlock zoneBlock;

private:
    bool Touch() const { return state.deviceKind == kTouchController; }
    // Builds an addressed frame for the connected controller and sends it.
    bool Send(std::uint8_t code, std::span<const std::uint8_t> parameters = {});
    void ShowBlockControls();
    void TakeDefaults();
    std::uint8_t& Zone(int editId);

    ui::DialogView& view;
    FramePort& frames;
    const DeviceState& state;
    const DialogMembers& members;
    std::function<bool()> pullMembers;
    bool showing = false;  // ShowParameterBlock is filling the controls
};

}  // namespace orv::utility
