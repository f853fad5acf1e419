// CAboutDlg: the Instructions dialog (resource 100). Shows the sixteen lines of
// instructions in its read-only text; OK closes it.
#pragma once

#include <string>

#include "ui/dialog/dialog_events.h"
#include "updater/shell/updater_view.h"

namespace orv::updater {

// The instruction text: sixteen lines joined by "\r\n", none after the last.
std::string InstructionText();

class CAboutDlg : public ui::DialogEvents {
public:
    explicit CAboutDlg(InstructionsView& view) : view(view) {}

    void OnInitDialog() override;
    void OnClicked(int id) override;
    void OnDoubleClicked(int) override {}
    void OnSelectionChanged(int) override {}
    void OnTextChanged(int) override {}
    void OnSpinDelta(int, int) override {}
    // Enter presses the default button OK; Esc cancels. Both close the dialog.
    bool OnKeyDown(ui::Key key) override;
    void OnClose() override;

private:
    InstructionsView& view;
};

}  // namespace orv::updater
