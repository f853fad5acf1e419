// The "Touch Paramters" and "LED Brightness" panels: the controls to and from the
// connected controller's parameter block, and the engine's read, Save, Default and
// Switch run on it.
#pragma once

#include <functional>

#include "engine/result.h"
#include "engine/utility/parameters.h"
#include "ui/dialog/dialog_view.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"
#include "utility/shell/window_events.h"

namespace orv::utility {

class ParameterPanel {
public:
    // pullMembers pulls every member-bound control into its member, with the prompts.
    ParameterPanel(ui::DialogView& view, HidLink& link, FramePort& frames, const DeviceState& state,
                   const DialogMembers& members, std::function<bool()> pullMembers);

    engine::Result ReadParameterBlock();
    void ShowParameterBlock();
    void CollectParameterBlock();
    // Text change of edit 1132 or 1129: an operator change is collected; the texts that
    // showing the block puts there are not.
    void OnEditChanged();
    engine::Result SaveParameterBlock();
    engine::Result RestoreDefaultParameters();
    engine::Result SwitchTouchController();
    // A brightness spin control stepped by delta.
    void StepBrightness(int spinId, int delta);

    // Working copies, all zero until the first read.
    TouchParameterBlock touchBlock;
    ZoneBrightnessBlock zoneBlock;

private:
    bool Touch() const { return state.deviceKind == kTouchController; }
    Controller Connected() { return {link, frames, state.deviceKind, state.frameAddress, state.replyAddress}; }
    engine::ParameterBlock Block() const;
    void Take(const engine::ParameterBlock& block);
    void ShowBlockControls();
    std::uint8_t& Zone(int editId);

    ui::DialogView& view;
    WindowEvents events;
    HidLink& link;
    FramePort& frames;
    const DeviceState& state;
    const DialogMembers& members;
    std::function<bool()> pullMembers;
    bool showing = false;  // ShowParameterBlock is filling the controls
};

}  // namespace orv::utility
