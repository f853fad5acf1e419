/*
 * Adapts the dialog view interface to command-line output. Most control calls go to a recording
 * view, and message boxes become message events for one device. The password text lives in its own
 * string so it can be wiped when it is replaced and when the view is destroyed.
 */
#include "cli/event_dialog_view.h"

#include "ui/dialog/wipe_text.h"
#include "utility/shell/control_ids.h"

namespace orv::cli {

EventDialogView::EventDialogView(Output& out_, std::string device_, std::optional<std::string> file_)
    : out(out_), device(std::move(device_)), file(std::move(file_)) {}

// Wiping in the destructor keeps the last password set from outliving the view.
EventDialogView::~EventDialogView() { ui::WipeText(password); }

void EventDialogView::SetControlText(int id, const std::string& text) {
    if (id != utility::id::Password) {
        controls.SetControlText(id, text);
        return;
    }
    ui::WipeText(password);
    password.assign(text);
}

std::string EventDialogView::ControlText(int id) const {
    // The exchange that takes this copy wipes it.
    return id == utility::id::Password ? password : controls.ControlText(id);
}

void EventDialogView::ShowMessage(const std::string& text, const std::string& caption) {
    lastText = text;
    out.Message(device, MessageIcon::None, text, caption);
}

void EventDialogView::ShowWarning(const std::string& text, const std::string& caption) {
    lastText = text;
    out.Message(device, MessageIcon::Warning, text, caption);
}

}  // namespace orv::cli
