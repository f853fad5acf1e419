// The "Log File" group: pulls the touch controller's event log into a log file
// (Record 1139), erases it on the controller (Clear 1141), and turns a log file into
// its two text files (Diagnose 1140).
#pragma once

#include <functional>

#include "platform/files.h"
#include "ui/dialog/dialog_view.h"
#include "engine/utility/frame_port.h"
#include "protocol/log_file.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"

namespace orv::utility {

class LogPanel {
public:
    // connect runs Connect; pullMembers pulls every member-bound control into its member;
    // files writes the log and diagnosis files.
    LogPanel(ui::DialogView& view, FramePort& frames, const DeviceState& state, DialogMembers& members,
             platform::Files& files, std::function<void()> connect, std::function<bool()> pullMembers);

    void CaptureDeviceLog();
    void ClearDeviceLog();
    void DiagnoseLog();

    // The captured log, zero at start-up; a capture replaces only the pieces that arrive.
    LogBuffer logBuffer{};

private:
    bool Touch() const { return state.deviceKind == kTouchController; }
    void ShowLogPath(const std::string& text);
    // Reads the 76 pieces into logBuffer; how many of them did not arrive.
    int ReadLogPieces();
    // Replaces the file at path; false, after saying why, when it could not be written.
    bool WriteFile(const std::string& path, std::span<const std::uint8_t> bytes);

    ui::DialogView& view;
    FramePort& frames;
    const DeviceState& state;
    DialogMembers& members;
    platform::Files& files;
    std::function<void()> connect;
    std::function<bool()> pullMembers;
};

}  // namespace orv::utility
