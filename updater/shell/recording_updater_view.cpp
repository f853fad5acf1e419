/*
 * Fills in the parts of the test view that need more than a one-line forward. Every message box is
 * first recorded in `recorded`, and Opened then notes its icon and runs the whileMessageOpen hook,
 * the way a real box would let timers run. ControlText maps a combo's selection onto the items a
 * test gave it. RecordingInstructions stands in for the Instructions dialog: it runs the dialog's
 * start, presses OK and appends the result to the view's instructions list.
 */
#include "updater/shell/recording_updater_view.h"

namespace orv::updater {

namespace {

class RecordingInstructions : public InstructionsView {
public:
    // Holds a reference to the view's instructions vector, so it must not outlive the
    // RecordingUpdaterView that made it.
    explicit RecordingInstructions(std::vector<RecordingUpdaterView::Instructions>& log) : log(log) {}

    void SetControlText(int id, const std::string& text) override { texts[id] = text; }
    std::string ControlText(int id) const override {
        const auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
    void CloseDialog() override { closed = true; }
    // Runs the dialog's start and then presses OK (control 1).
    void RunModal(ui::DialogEvents& events) override {
        events.OnInitDialog();
        events.OnClicked(1);
        // Logs the text of control 1012 after OK, together with whether the click closed the
        // dialog.
        log.push_back({ControlText(1012), closed});
    }

private:
    std::vector<RecordingUpdaterView::Instructions>& log;
    std::map<int, std::string> texts;
    bool closed = false;
};

}  // namespace

// An id with no combo items falls back to the recorded text. A selection of -1 or past the end
// gives an empty string; items {"USB", "COM3"} with selection 1 give "COM3".
std::string RecordingUpdaterView::ControlText(int id) const {
    const auto items = comboItems.find(id);
    if (items == comboItems.end()) return recorded.ControlText(id);
    const int selection = recorded.ComboSelection(id);
    if (selection < 0 || selection >= static_cast<int>(items->second.size())) return {};
    return items->second[static_cast<std::size_t>(selection)];
}

void RecordingUpdaterView::Opened(const char* icon) {
    // The icon is pushed before the hook runs, so a hook that inspects messageIcons already sees
    // this box.
    messageIcons.push_back(icon);
    if (whileMessageOpen) whileMessageOpen();
}

void RecordingUpdaterView::ShowMessage(const std::string& text, const std::string& caption) {
    recorded.ShowMessage(text, caption);
    Opened("");
}

void RecordingUpdaterView::ShowWarning(const std::string& text, const std::string& caption) {
    recorded.ShowWarning(text, caption);
    Opened("warning");
}

void RecordingUpdaterView::ShowInformation(const std::string& text, const std::string& caption) {
    // Information and error boxes are recorded as plain messages, so only messageIcons tells them
    // apart.
    recorded.ShowMessage(text, caption);
    Opened("information");
}

void RecordingUpdaterView::ShowError(const std::string& text, const std::string& caption) {
    recorded.ShowMessage(text, caption);
    Opened("error");
}

// An id with no stored rectangle gives a default Rect.
Rect RecordingUpdaterView::ControlRect(int id) const {
    const auto it = rects.find(id);
    return it == rects.end() ? Rect{} : it->second;
}

// Each call makes a fresh view with its own empty texts and its closed flag set to false.
std::unique_ptr<InstructionsView> RecordingUpdaterView::CreateInstructionsView() {
    return std::make_unique<RecordingInstructions>(instructions);
}

}  // namespace orv::updater
