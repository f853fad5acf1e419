/*
 * Builds the Instructions dialog's text when the dialog opens, and closes the dialog on OK, on any
 * key, or on the close event.
 */
#include "updater/shell/about_dialog.h"

#include <iterator>

#include "updater/shell/control_ids.h"

namespace orv::updater {

std::string InstructionText() {
    static const char* const kLines[] = {
        "Prepare",
        "",
        "    1. Connect device to PC.",
        "    2. Run the parent UI  ",
        "    3. Click \"Update\" button on right bottom of UI, will run Flashwick toolkit.",
        "",
        "",
        "Flashwick",
        "",
        "    1. Click \"browse\" button of Flashwick toolkit, add correct \".rom\" file.",
        "    2. Click \"Connect\" button of Flashwick toolkit, device will run DFU mode.",
        "    3. Please click \"Download\" button when it be actived, will start download process.",
        "    4. Please click \"Default\" button, when you finish update firmware.",
        "",
        "",
        "Note: any exception occur when you update firmware, please repeat 2~4 steps.",
    };
    std::string text = kLines[0];
    // A "\r\n" is put before each line after the first, so the text has no trailing break, and the
    // empty entries become blank lines.
    for (std::size_t i = 1; i < std::size(kLines); ++i) text += std::string("\r\n") + kLines[i];
    return text;
}

void CAboutDlg::OnInitDialog() {
    view.SetControlText(id::InstructionText, InstructionText());
}

void CAboutDlg::OnClicked(int control) {
    if (control == id::Ok) view.CloseDialog();
}

// Any key closes the dialog and is reported as handled, whichever key it is.
bool CAboutDlg::OnKeyDown(ui::Key) {
    view.CloseDialog();
    return true;
}

void CAboutDlg::OnClose() {
    view.CloseDialog();
}

}  // namespace orv::updater
