// RecordingUpdaterView: an UpdaterView without a window, for tests. The dialog part
// is a ui::RecordingView (`recorded`); the rest is kept here: timers, progress bar,
// drops, cursor, the Instructions dialogs shown and the event-processing calls.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog/recording_view.h"
#include "updater/shell/updater_view.h"

namespace orv::updater {

class RecordingUpdaterView : public UpdaterView {
public:
    // The recorded state of the Instructions dialog, one per run.
    struct Instructions {
        std::string text;  // control 1012 when the dialog closed
        bool closed = false;
    };

    void SetTitle(const std::string& title) override { recorded.SetTitle(title); }
    std::string Title() const override { return recorded.Title(); }
    void EnableControl(int id, bool enabled) override { recorded.EnableControl(id, enabled); }
    bool IsControlEnabled(int id) const override { return recorded.IsControlEnabled(id); }
    void ShowControl(int id, bool visible) override { recorded.ShowControl(id, visible); }
    bool IsControlVisible(int id) const override { return recorded.IsControlVisible(id); }
    void SetControlText(int id, const std::string& text) override { recorded.SetControlText(id, text); }
    std::string ControlText(int id) const override;
    void SetComboSelection(int id, int index) override { recorded.SetComboSelection(id, index); }
    int ComboSelection(int id) const override { return recorded.ComboSelection(id); }
    void SetChecked(int id, bool checked) override { recorded.SetChecked(id, checked); }
    bool IsChecked(int id) const override { return recorded.IsChecked(id); }
    void SetSpinRange(int id, int lowest, int highest) override { recorded.SetSpinRange(id, lowest, highest); }
    void FocusControl(int id) override { recorded.FocusControl(id); }
    int FocusedControl() const override { return recorded.FocusedControl(); }
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
    std::optional<std::string> ChooseFile(const ui::FileChooser& request) override {
        return recorded.ChooseFile(request);
    }
    void PrepareWindow(const std::string& aboutItem) override { recorded.PrepareWindow(aboutItem); }
    void CloseDialog() override { recorded.CloseDialog(); }

    void StartTimer(int id, std::chrono::milliseconds period) override { timers[id] = period; }
    void StopTimer(int id) override { timers.erase(id); }
    void SetProgressRange(int id, int lowest, int highest) override { progressRanges[id] = {lowest, highest}; }
    void SetProgressPosition(int id, int position) override { progressPositions[id] = position; }
    void AcceptDroppedFiles(bool accept) override { acceptsDrops = accept; }
    Rect ControlRect(int id) const override;
    void SetHandCursor() override { ++handCursors; }
    void ShowInformation(const std::string& text, const std::string& caption) override;
    void ShowError(const std::string& text, const std::string& caption) override;
    std::unique_ptr<InstructionsView> CreateInstructionsView() override;
    void KeepAnswering() override { ++answerCalls; }

    // Combo items, so that ControlText of a combo gives the selected item's text.
    void SetComboItems(int id, std::vector<std::string> items) { comboItems[id] = std::move(items); }

    ui::RecordingView recorded;
    // Called from inside every message box while it is open, as the window's event
    // loop would run timers and clicks then.
    std::function<void()> whileMessageOpen;
    // Icons of the boxes, in the order of recorded.messages: "", "information",
    // "warning" or "error".
    std::vector<std::string> messageIcons;
    std::map<int, std::chrono::milliseconds> timers;  // running timers
    std::map<int, std::pair<int, int>> progressRanges;
    std::map<int, int> progressPositions;
    std::map<int, Rect> rects;
    std::map<int, std::vector<std::string>> comboItems;
    bool acceptsDrops = false;
    int handCursors = 0;
    int answerCalls = 0;
    std::vector<Instructions> instructions;

private:
    // A box was recorded: note its icon and run what happens while it is open.
    void Opened(const char* icon);
};

}  // namespace orv::updater
