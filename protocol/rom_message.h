// A message box the firmware image code asks its caller to show: modal, OK button.
#pragma once

#include <string>

namespace orv {

enum class MessageIcon { None, Information, Warning, Error };

struct RomMessage {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::None;

    bool operator==(const RomMessage&) const = default;
};

}  // namespace orv
