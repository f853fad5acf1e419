/*
 * Turns the engine's callbacks during a flash operation into window actions. Notices become
 * message boxes, progress moves the progress bar, and the transfer's moments enable or disable the
 * controls. File and busy changes also update the shared UpdaterState.
 */
#include "updater/shell/window_flash_events.h"

#include "protocol/load_rom.h"
#include "updater/shell/control_ids.h"

namespace orv::updater {

void WindowFlashEvents::Tell(const engine::Notice& notice) {
    using Face = engine::Notice::Face;
    // Each face goes to the box with the same icon. A face not listed here shows nothing.
    switch (notice.face) {
    case Face::Plain:
        view.ShowMessage(notice.text, notice.caption);
        break;
    case Face::Information:
        view.ShowInformation(notice.text, notice.caption);
        break;
    case Face::Warning:
        view.ShowWarning(notice.text, notice.caption);
        break;
    case Face::Error:
        view.ShowError(notice.text, notice.caption);
        break;
    }
}

// The total is ignored because ProgressRange has already set the bar's range.
void WindowFlashEvents::Progress(int done, int) {
    view.SetProgressPosition(id::Progress, done);
}

void WindowFlashEvents::FileForgotten() {
    // The path line goes back to the placeholder, and romReady drops to 0, so no firmware counts
    // as chosen.
    state.romPath = kRomPathPlaceholder;
    view.SetControlText(id::PathLine, state.romPath);
    state.romReady = 0;
}

void WindowFlashEvents::SerialInUse() {
    view.EnableControl(id::Connect, false);
}

void WindowFlashEvents::DeviceMissing() {
    view.EnableControl(id::Download, false);
    view.EnableControl(id::Erase, false);
}

void WindowFlashEvents::TransferRunning(bool running) {
    if (running) {
        // The file and transfer controls are disabled for the run, and the same four are enabled
        // again when it ends.
        for (int control : {id::Browse, id::Download, id::Erase, id::PathLine}) view.EnableControl(control, false);
    } else {
        for (int control : {id::PathLine, id::Browse, id::Download, id::Erase}) view.EnableControl(control, true);
    }
}

void WindowFlashEvents::ProgressRange(int total) {
    view.SetProgressRange(id::Progress, 0, total);
}

void WindowFlashEvents::ProgressShown(bool shown) {
    view.ShowControl(id::Progress, shown);
}

}  // namespace orv::updater
