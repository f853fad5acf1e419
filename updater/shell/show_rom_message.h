// Shows a message box that the firmware image code asked for, with its icon.
#pragma once

#include "protocol/rom_message.h"
#include "updater/shell/updater_view.h"

namespace orv::updater {

inline void ShowRomMessage(UpdaterView& view, const RomMessage& message) {
    switch (message.icon) {
    case MessageIcon::None:
        view.ShowMessage(message.text, message.caption);
        break;
    case MessageIcon::Information:
        view.ShowInformation(message.text, message.caption);
        break;
    case MessageIcon::Warning:
        view.ShowWarning(message.text, message.caption);
        break;
    case MessageIcon::Error:
        view.ShowError(message.text, message.caption);
        break;
    }
}

}  // namespace orv::updater
