// Flashwick's view for the dialog logic: passes everything on to the window and keeps
// the boxes an operation showed, for the journal.
#pragma once

#include "ui/dialog/message_tap.h"
#include "updater/shell/updater_view.h"

namespace orv::updater {

// Forwards every UpdaterView call to the wrapped window unchanged. The two message-box calls first
// pass their text and caption to Note, so the boxes an operation showed can be kept for the
// journal.
class UpdaterMessageTap : public ui::MessageTap<UpdaterView> {
public:
    using MessageTap::MessageTap;

    void StartTimer(int id, std::chrono::milliseconds period) override { window.StartTimer(id, period); }
    void StopTimer(int id) override { window.StopTimer(id); }
    void SetProgressRange(int id, int lowest, int highest) override { window.SetProgressRange(id, lowest, highest); }
    void SetProgressPosition(int id, int position) override { window.SetProgressPosition(id, position); }
    void AcceptDroppedFiles(bool accept) override { window.AcceptDroppedFiles(accept); }
    void SetHandCursor() override { window.SetHandCursor(); }
    // The box is noted before it is shown, so it is recorded even though the window's box waits
    // for the operator.
    void ShowInformation(const std::string& text, const std::string& caption) override {
        Note(text, caption);
        window.ShowInformation(text, caption);
    }
    void ShowError(const std::string& text, const std::string& caption) override {
        Note(text, caption);
        window.ShowError(text, caption);
    }
    // The Instructions view is the window's own, handed back as is.
    std::unique_ptr<InstructionsView> CreateInstructionsView() override { return window.CreateInstructionsView(); }
    void KeepAnswering() override { window.KeepAnswering(); }
};

}  // namespace orv::updater
