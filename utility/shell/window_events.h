// The window as an engine operation's events: each notice a modal box (a warning one
// with the warning icon), in the order told. This window has no progress bar and asks
// no question of an operation.
#pragma once

#include "engine/events.h"
#include "ui/dialog/dialog_view.h"

namespace orv::utility {

class WindowEvents : public engine::Events {
public:
    explicit WindowEvents(ui::DialogView& view) : view(view) {}

    void Tell(const engine::Notice& notice) override {
        if (notice.face == engine::Notice::Face::Warning)
            view.ShowWarning(notice.text, notice.caption);
        else
            view.ShowMessage(notice.text, notice.caption);
    }
    void Progress(int, int) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }

private:
    ui::DialogView& view;
};

}  // namespace orv::utility
