// RecordingView: a DialogView without a window, for tests. It keeps every control's
// state, records titles and message boxes in order, and can be told how to answer.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialog/dialog_view.h"

namespace orv::ui {

struct RecordedMessage {
    std::string text;
    std::string caption;
    bool warning = false;  // shown with a warning icon
    bool operator==(const RecordedMessage&) const = default;
};

class RecordingView : public DialogView {
public:
    struct Control {
        bool enabled = true;
        bool visible = true;
        bool checked = false;
        int selection = -1;
        std::string text;
        std::pair<int, int> spinRange{0, 100};
    };

    void SetTitle(const std::string& title) override;
    std::string Title() const override { return title; }
    void EnableControl(int id, bool enabled) override { controls[id].enabled = enabled; }
    bool IsControlEnabled(int id) const override { return Get(id).enabled; }
    void ShowControl(int id, bool visible) override { controls[id].visible = visible; }
    bool IsControlVisible(int id) const override { return Get(id).visible; }
    void SetControlText(int id, const std::string& text) override { controls[id].text = text; }
    std::string ControlText(int id) const override { return Get(id).text; }
    void SetComboSelection(int id, int index) override { controls[id].selection = index; }
    int ComboSelection(int id) const override { return Get(id).selection; }
    void SetChecked(int id, bool checked) override { controls[id].checked = checked; }
    bool IsChecked(int id) const override { return Get(id).checked; }
    void SetSpinRange(int id, int lowest, int highest) override { controls[id].spinRange = {lowest, highest}; }
    Rect ControlRect(int id) const override {
        const auto it = rects.find(id);
        return it == rects.end() ? Rect{} : it->second;
    }
    void FocusControl(int id) override { focused = id; }
    int FocusedControl() const override { return focused; }
    void ShowMessage(const std::string& text, const std::string& caption) override;
    void ShowWarning(const std::string& text, const std::string& caption) override;
    // Answers from chooserAnswers in order; cancels when none is left.
    std::optional<std::string> ChooseFile(const FileChooser& request) override;
    void PrepareWindow(const std::string& aboutItem) override;
    void CloseDialog() override { closed = true; }

    const Control& Get(int id) const;

    std::string title;
    std::vector<std::string> titles;  // every title set, in order
    std::vector<RecordedMessage> messages;
    std::deque<std::optional<std::string>> chooserAnswers;
    std::vector<FileChooser> chooserRequests;  // every chooser opened, in order
    std::string aboutItem;
    bool prepared = false;
    bool closed = false;
    int focused = 0;
    std::map<int, Control> controls;
    std::map<int, Rect> rects;  // what ControlRect answers
};

}  // namespace orv::ui
