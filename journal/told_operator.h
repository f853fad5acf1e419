// What the operator was told during an operation: the message boxes shown and whether a
// file chooser was cancelled, kept by the window's tap (ui/dialog/message_tap.h) so the
// journal can record the text shown with an operation's outcome.
#pragma once

#include <string>
#include <vector>

namespace orv::journal {

struct ShownMessage {
    std::string text;
    std::string caption;
};

// What the taps saw since the last Clear.
struct ToldOperator {
    std::vector<ShownMessage> messages;
    bool chooserCancelled = false;
};

}  // namespace orv::journal
