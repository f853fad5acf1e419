// Orvane Utility's window for the command line: control states are kept without a
// window, every message box becomes a message event, and the file chooser answers with
// the file of the command line. The PW edit's text is overwritten where it lies before
// it is replaced, as the window's edit is.
#pragma once

#include <optional>
#include <string>

#include "cli/output.h"
#include "ui/dialog/recording_view.h"

namespace orv::cli {

class EventDialogView : public ui::DialogView {
public:
    // device: the name events carry; file: what the file chooser answers.
    EventDialogView(Output& out, std::string device, std::optional<std::string> file);
    ~EventDialogView() override;

    void SetTitle(const std::string& title) override { controls.SetTitle(title); }
    std::string Title() const override { return controls.Title(); }
    void EnableControl(int id, bool enabled) override { controls.EnableControl(id, enabled); }
    bool IsControlEnabled(int id) const override { return controls.IsControlEnabled(id); }
    void ShowControl(int id, bool visible) override { controls.ShowControl(id, visible); }
    bool IsControlVisible(int id) const override { return controls.IsControlVisible(id); }
    void SetControlText(int id, const std::string& text) override;
    std::string ControlText(int id) const override;
    void SetComboSelection(int id, int index) override { controls.SetComboSelection(id, index); }
    int ComboSelection(int id) const override { return controls.ComboSelection(id); }
    void SetChecked(int id, bool checked) override { controls.SetChecked(id, checked); }
    bool IsChecked(int id) const override { return controls.IsChecked(id); }
    void SetSpinRange(int id, int lowest, int highest) override { controls.SetSpinRange(id, lowest, highest); }
    ui::Rect ControlRect(int) const override { return {}; }
    void FocusControl(int id) override { controls.FocusControl(id); }
    int FocusedControl() const override { return controls.FocusedControl(); }
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
    std::optional<std::string> ChooseFile(const ui::FileChooser&) override { return file; }
    void PrepareWindow(const std::string&) override {}
    void CloseDialog() override {}

    // The last box's text: the result event repeats it.
    const std::string& LastText() const { return lastText; }

private:
    Output& out;
    std::string device;
    std::optional<std::string> file;
    ui::RecordingView controls;
    std::string password;  // the PW edit's text, kept apart so that it can be wiped
    std::string lastText;
};

}  // namespace orv::cli
