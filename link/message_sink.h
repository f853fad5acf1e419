// Where the download code's message boxes go. The dialog shows each one modally.
#pragma once

#include "protocol/rom_message.h"

namespace orv {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // Called on the user-interface thread and, for the serial link's receive-thread
    // messages, on that thread: an implementation must be thread-safe and must not
    // block on the user-interface thread (the window posts such boxes to itself).
    virtual void Show(const RomMessage& message) = 0;
};

}  // namespace orv
