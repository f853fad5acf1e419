// A view that passes every call on to the window and keeps what the operator was
// told (message boxes) and whether a file chooser was cancelled, so the journal can
// record the text shown with an operation's outcome.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "journal/told_operator.h"
#include "ui/dialog/dialog_view.h"

namespace orv::ui {

// View is ui::DialogView or an interface derived from it; the derived interface's own
// calls are forwarded by a subclass.
template <class View>
class MessageTap : public View {
public:
    explicit MessageTap(View& window) : window(window) {}

    journal::ToldOperator& Told() { return told; }

    void SetTitle(const std::string& title) override { window.SetTitle(title); }
    std::string Title() const override { return window.Title(); }
    void EnableControl(int id, bool enabled) override { window.EnableControl(id, enabled); }
    bool IsControlEnabled(int id) const override { return window.IsControlEnabled(id); }
    void ShowControl(int id, bool visible) override { window.ShowControl(id, visible); }
    bool IsControlVisible(int id) const override { return window.IsControlVisible(id); }
    void SetControlText(int id, const std::string& text) override { window.SetControlText(id, text); }
    std::string ControlText(int id) const override { return window.ControlText(id); }
    void SetComboSelection(int id, int index) override { window.SetComboSelection(id, index); }
    int ComboSelection(int id) const override { return window.ComboSelection(id); }
    void SetChecked(int id, bool checked) override { window.SetChecked(id, checked); }
    bool IsChecked(int id) const override { return window.IsChecked(id); }
    void SetSpinRange(int id, int lowest, int highest) override { window.SetSpinRange(id, lowest, highest); }
    Rect ControlRect(int id) const override { return window.ControlRect(id); }
    void FocusControl(int id) override { window.FocusControl(id); }
    int FocusedControl() const override { return window.FocusedControl(); }
    void ShowMessage(const std::string& text, const std::string& caption) override {
        Note(text, caption);
        window.ShowMessage(text, caption);
    }
    void ShowWarning(const std::string& text, const std::string& caption) override {
        Note(text, caption);
        window.ShowWarning(text, caption);
    }
    std::optional<std::string> ChooseFile(const FileChooser& request) override {
        auto chosen = window.ChooseFile(request);
        if (!chosen) told.chooserCancelled = true;
        return chosen;
    }
    void PrepareWindow(const std::string& aboutItem) override { window.PrepareWindow(aboutItem); }
    void CloseDialog() override { window.CloseDialog(); }

protected:
    void Note(const std::string& text, const std::string& caption) {
        // Only an operation's last few boxes matter; a long run between operations
        // must not grow the list.
        if (told.messages.size() >= 16) told.messages.erase(told.messages.begin());
        told.messages.push_back({text, caption});
    }

    View& window;

private:
    journal::ToldOperator told;
};

}  // namespace orv::ui
