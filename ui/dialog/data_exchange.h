// Moves values between a dialog's members and its controls, and validates them on
// the way in with the standard prompts. The first refused control gets the prompt and
// the focus and ends the exchange.
#pragma once

#include <cstdint>
#include <string>

#include "ui/dialog/dialog_view.h"

namespace orv::ui {

class DataExchange {
public:
    // save: true pulls controls into members (validating), false pushes members out.
    // caption: the message box caption of the prompts (the program's name).
    DataExchange(DialogView& view, bool save, std::string caption);

    // Unsigned 32-bit edit within lowest..highest. Text that is no whole number gets
    // "Enter a positive integer.", a number out of range the prompt naming the limits.
    bool Unsigned(int id, std::uint32_t& member, std::uint32_t lowest, std::uint32_t highest);
    // Unsigned 8-bit edit, 0..255, with the same prompts.
    bool Byte(int id, std::uint8_t& member);
    // Text edit of at most maxChars characters.
    bool Text(int id, std::string& member, std::size_t maxChars);
    bool Check(int id, bool& member);

private:
    bool Refuse(int id, const std::string& prompt);

    DialogView& view;
    bool save;
    std::string caption;
};

}  // namespace orv::ui
