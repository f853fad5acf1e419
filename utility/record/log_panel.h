// The "Log File" group: pulls the touch controller's event log into a log file
// (Record 1139), erases it on the controller (Clear 1141), and turns a log file into
// its two text files (Diagnose 1140). The operations are the engine's; the panel asks
// for the files and shows the path and the boxes.
#pragma once

#include <functional>

#include "engine/result.h"
#include "engine/utility/controller.h"
#include "platform/files.h"
#include "protocol/log_file.h"
#include "ui/dialog/dialog_view.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"
#include "utility/shell/window_events.h"

namespace orv::utility {

class LogPanel {
public:
    // connect runs Connect and gives its result; pullMembers pulls every member-bound
    // control into its member; files writes the log and diagnosis files.
    LogPanel(ui::DialogView& view, HidLink& link, FramePort& frames, const DeviceState& state, DialogMembers& members,
             platform::Files& files, std::function<engine::Result()> connect, std::function<bool()> pullMembers);

    engine::Result CaptureDeviceLog();
    engine::Result ClearDeviceLog();
    void DiagnoseLog();

    // The captured log, zero at start-up; a capture replaces only the pieces that arrive.
    LogBuffer logBuffer{};

private:
    void ShowLogPath(const std::string& text);
    // Connect, then the controller it took.
    Controller Connected(engine::Result& connected);

    ui::DialogView& view;
    WindowEvents events;
    HidLink& link;
    FramePort& frames;
    const DeviceState& state;
    DialogMembers& members;
    platform::Files& files;
    std::function<engine::Result()> connect;
    std::function<bool()> pullMembers;
};

}  // namespace orv::utility
