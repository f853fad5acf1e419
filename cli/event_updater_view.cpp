/*
 * Adapts the updater view interface to command-line output. Control state goes to a recording
 * view. Every kind of box goes through Box, which turns it into a message event tagged with the
 * device and keeps its text as the last text. The progress range and position combine into
 * progress events, and the Instructions view handed out does nothing.
 */
#include "cli/event_updater_view.h"

#include "updater/shell/control_ids.h"

namespace orv::cli {

namespace {

// The items of the Port combo: "USB", then "COM1" ... "COM16".
std::string PortItem(int index) {
    // Index 0 or below gives "USB"; index 3 gives "COM3".
    return index <= 0 ? "USB" : "COM" + std::to_string(index);
}

// Nothing opens it: the command line has no Instructions to show.
class NoInstructions : public updater::InstructionsView {
public:
    void SetControlText(int, const std::string&) override {}
    std::string ControlText(int) const override { return {}; }
    void CloseDialog() override {}
    void RunModal(ui::DialogEvents&) override {}
};

}  // namespace

EventUpdaterView::EventUpdaterView(Output& out_, std::string device_, std::optional<std::string> file_)
    : out(out_), device(std::move(device_)), file(std::move(file_)) {}

std::string EventUpdaterView::ControlText(int id) const {
    // The Port text is rebuilt from the combo's selected index rather than taken from stored text.
    if (id == updater::id::Port) return PortItem(controls.ComboSelection(id));
    return controls.ControlText(id);
}

void EventUpdaterView::ShowMessage(const std::string& text, const std::string& caption) {
    Box(MessageIcon::None, text, caption);
}

void EventUpdaterView::ShowWarning(const std::string& text, const std::string& caption) {
    Box(MessageIcon::Warning, text, caption);
}

void EventUpdaterView::ShowInformation(const std::string& text, const std::string& caption) {
    Box(MessageIcon::Information, text, caption);
}

void EventUpdaterView::ShowError(const std::string& text, const std::string& caption) {
    Box(MessageIcon::Error, text, caption);
}

void EventUpdaterView::Box(MessageIcon icon, const std::string& text, const std::string& caption) {
    lastText = text;
    out.Message(device, icon, text, caption);
}

void EventUpdaterView::SetProgressRange(int, int lowest, int highest) {
    // Only the span is kept, so positions are read as counts from zero. A range of 0 to 200 stores
    // 200, and a later position 50 reports 50 of 200. A span of 0 or less silences all progress.
    progressTotal = highest - lowest;
}

void EventUpdaterView::SetProgressPosition(int, int position) {
    // The dialog sets 0 when it hides the bar after a transfer: no event for that.
    if (progressTotal > 0 && position > 0) out.Progress(device, position, progressTotal);
}

std::unique_ptr<updater::InstructionsView> EventUpdaterView::CreateInstructionsView() {
    return std::make_unique<NoInstructions>();
}

}  // namespace orv::cli
