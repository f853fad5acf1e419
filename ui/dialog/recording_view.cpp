/*
 * Records what a dialog's logic shows and asks of a window-less view, in call order, and answers
 * file choosers from a queue. Control state lives in a map that the getters read through Get.
 */
#include "ui/dialog/recording_view.h"

namespace orv::ui {

void RecordingView::SetTitle(const std::string& newTitle) {
    title = newTitle;
    titles.push_back(newTitle);
}

void RecordingView::ShowMessage(const std::string& text, const std::string& caption) {
    messages.push_back({text, caption});
}

void RecordingView::ShowWarning(const std::string& text, const std::string& caption) {
    messages.push_back({text, caption, true});
}

std::optional<std::string> RecordingView::ChooseFile(const FileChooser& request) {
    chooserRequests.push_back(request);
    if (chooserAnswers.empty()) return std::nullopt;
    // Each queued answer is used once; a queued nullopt cancels, as an empty queue does.
    std::optional<std::string> answer = std::move(chooserAnswers.front());
    chooserAnswers.pop_front();
    return answer;
}

void RecordingView::PrepareWindow(const std::string& item) {
    prepared = true;
    aboutItem = item;
}

const RecordingView::Control& RecordingView::Get(int id) const {
    // An id never set answers with a default Control, so reading never adds a map entry.
    static const Control untouched;
    const auto it = controls.find(id);
    return it == controls.end() ? untouched : it->second;
}

}  // namespace orv::ui
