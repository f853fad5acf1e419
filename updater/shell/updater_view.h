// What Flashwick's dialog logic needs from its window beyond ui::DialogView: the
// watch timer, the progress bar, dropped files, the help hot spot, icon message
// boxes, the Instructions dialog and a way to let the window work during a wait.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialog/dialog_events.h"
#include "ui/dialog/dialog_view.h"

namespace orv::updater {

using ui::Point;
using ui::Rect;

// The Instructions dialog's window: its text control, OK and its own modal run.
class InstructionsView {
public:
    virtual ~InstructionsView() = default;
    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual std::string ControlText(int id) const = 0;
    virtual void CloseDialog() = 0;
    // Calls events.OnInitDialog(), then passes the window's events on until CloseDialog.
    virtual void RunModal(ui::DialogEvents& events) = 0;
};

class UpdaterView : public ui::DialogView {
public:
    // Timer id delivers UpdaterEvents::OnTimer(id) every period until stopped;
    // starting a running timer starts it afresh.
    virtual void StartTimer(int id, std::chrono::milliseconds period) = 0;
    virtual void StopTimer(int id) = 0;

    virtual void SetProgressRange(int id, int lowest, int highest) = 0;
    // The bar shows the new position at once, even while no window event is handled.
    virtual void SetProgressPosition(int id, int position) = 0;

    // Files dropped on the dialog arrive as UpdaterEvents::OnDropFiles.
    virtual void AcceptDroppedFiles(bool accept) = 0;

    // A control's window rectangle in the dialog's client coordinates.
    // The hand cursor until the pointer next moves.
    virtual void SetHandCursor() = 0;

    // Message boxes with an information or error icon (ShowWarning has the warning icon).
    virtual void ShowInformation(const std::string& text, const std::string& caption) = 0;
    virtual void ShowError(const std::string& text, const std::string& caption) = 0;

    virtual std::unique_ptr<InstructionsView> CreateInstructionsView() = 0;

    // Called between the exchanges of a USB transfer, which runs in the handler: lets
    // the window repaint and answer the desktop, at most every few tens of
    // milliseconds, and returns. Operator input, drops, timer ticks and closing wait
    // until the handler is done, so the transfer sees nothing happen around it.
    virtual void KeepAnswering() = 0;
};

// What Flashwick's window reports beyond ui::DialogEvents.
class UpdaterEvents : public ui::DialogEvents {
public:
    virtual void OnTimer(int id) = 0;
    // Full names of the files dropped, as the drop gives them.
    virtual void OnDropFiles(const std::vector<std::string>& names) = 0;
    virtual void OnSystemCommand(int id) = 0;
    // Client coordinates of the dialog.
    virtual void OnMouseMove(Point at) = 0;
    virtual void OnLeftButtonDown(Point at) = 0;
};

}  // namespace orv::updater
