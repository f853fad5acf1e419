// Flashwick's window for the command line: control states are kept without a window,
// every message box becomes a message event, the progress bar becomes progress
// events, and the file chooser answers with the file of the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/output.h"
#include "ui/dialog/recording_view.h"
#include "updater/shell/updater_view.h"

namespace orv::cli {

class EventUpdaterView : public updater::UpdaterView {
public:
    // device: the name events carry; file: what the file chooser answers.
    EventUpdaterView(Output& out, std::string device, std::optional<std::string> file);

    void SetTitle(const std::string& title) override { controls.SetTitle(title); }
    std::string Title() const override { return controls.Title(); }
    void EnableControl(int id, bool enabled) override { controls.EnableControl(id, enabled); }
    bool IsControlEnabled(int id) const override { return controls.IsControlEnabled(id); }
    void ShowControl(int id, bool visible) override { controls.ShowControl(id, visible); }
    bool IsControlVisible(int id) const override { return controls.IsControlVisible(id); }
    void SetControlText(int id, const std::string& text) override { controls.SetControlText(id, text); }
    // The port combo's text is its selected item, as in the window.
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

    // Without a window the watch never ticks: the command runs each step itself.
    void StartTimer(int, std::chrono::milliseconds) override {}
    void StopTimer(int) override {}
    void SetProgressRange(int id, int lowest, int highest) override;
    void SetProgressPosition(int id, int position) override;
    void AcceptDroppedFiles(bool) override {}
    void SetHandCursor() override {}
    void ShowInformation(const std::string& text, const std::string& caption) override;
    void ShowError(const std::string& text, const std::string& caption) override;
    std::unique_ptr<updater::InstructionsView> CreateInstructionsView() override;
    void KeepAnswering() override {}

    // The last box's text: the result event repeats it.
    const std::string& LastText() const { return lastText; }

private:
    void Box(MessageIcon icon, const std::string& text, const std::string& caption);

    Output& out;
    std::string device;
    std::optional<std::string> file;
    ui::RecordingView controls;
    int progressTotal = 0;
    std::string lastText;
};

}  // namespace orv::cli
