/*
 * Runs the Log File group's three actions by handing each to an engine call and keeping the path
 * edit in step. CaptureDeviceLog and ClearDeviceLog first call connect, build a Controller from
 * the shared DeviceState, run the engine operation, and merge the connect outcome into the result
 * with AfterConnect. A capture writes into logBuffer, which lives across calls, and gets its save
 * path only through a lambda that the engine calls. DiagnoseLog asks for the input file itself and
 * pulls the dialog members before diagnosing.
 */
#include "utility/record/log_panel.h"

#include <optional>
#include <string>

#include "engine/utility/connect.h"
#include "engine/utility/event_log.h"
#include "utility/shell/control_ids.h"

namespace orv::utility {

namespace {

// Shared by the save and open choosers: a description, then its semicolon-separated patterns,
// bar-delimited and closed by a double bar.
constexpr const char* kLogFilter = "Valid Log File|*.RecLog;*.D+Log;*.QLNLog||";
// These prompts stand in the path edit and in members.logPath after a cancelled save or a
// cancelled or refused load.
constexpr const char* kSavePathPrompt = "Please save as valid path......";
constexpr const char* kLoadPathPrompt = "Please load valid file......";

}  // namespace

LogPanel::LogPanel(ui::DialogView& view_, HidLink& link_, FramePort& frames_, const DeviceState& state_,
                   DialogMembers& members_, platform::Files& files_, std::function<engine::Result()> connect_,
                   std::function<bool()> pullMembers_)
    : view(view_),
      events(view_),
      link(link_),
      frames(frames_),
      state(state_),
      members(members_),
      files(files_),
      connect(std::move(connect_)),
      pullMembers(std::move(pullMembers_)) {}

// Sets the member and the control together, so a later pullMembers reads back the same path.
void LogPanel::ShowLogPath(const std::string& text) {
    members.logPath = text;
    view.SetControlText(id::LogPath, text);
}

// The connect result goes out through the parameter because the Controller is the return value;
// the Controller is built after connect has run, so it reads the state as connect left it.
Controller LogPanel::Connected(engine::Result& connected) {
    connected = connect();
    return {link, frames, state.deviceKind, state.frameAddress, state.replyAddress};
}

engine::Result LogPanel::CaptureDeviceLog() {
    engine::Result connected;
    Controller controller = Connected(connected);
    // The engine calls this only when it wants a path; a chosen path is shown at once, before the
    // capture writes anything.
    const auto choose = [this]() -> std::optional<std::string> {
        std::optional<std::string> path = view.ChooseFile({ui::FileChooser::Form::Save, kLogFilter, "", ""});
        if (path) ShowLogPath(*path);
        return path;
    };
    const engine::LogCaptureResult captured = engine::CaptureEventLog(controller, files, logBuffer, choose, events);
    // A cancel at any point of the capture resets the edit to the save prompt.
    if (captured.result.verdict == engine::Verdict::Cancelled) ShowLogPath(kSavePathPrompt);
    return engine::AfterConnect(connected, captured.result);
}

engine::Result LogPanel::ClearDeviceLog() {
    engine::Result connected;
    Controller controller = Connected(connected);
    return engine::AfterConnect(connected, engine::ClearEventLog(controller, events));
}

void LogPanel::DiagnoseLog() {
    const std::optional<std::string> path = view.ChooseFile({ui::FileChooser::Form::Open, kLogFilter, "", ""});
    if (!path) {
        events.Tell(engine::LoadCancelledNotice());
        ShowLogPath(kLoadPathPrompt);
        return;
    }
    ShowLogPath(*path);
    // The members are brought up to date from the controls before the diagnosis runs.
    pullMembers();
    // A file that is no log file is put aside without a box: the path edit asks again.
    if (engine::DiagnoseEventLog(files, *path, events).verdict == engine::Verdict::FileRefused)
        ShowLogPath(kLoadPathPrompt);
}

}  // namespace orv::utility
