// The links' message boxes told as an operation's notices, for a front end that has no
// window to show them in: a box's icon is the notice's face.
#pragma once

#include "engine/events.h"
#include "link/message_sink.h"

namespace orv::engine {

static_assert(static_cast<int>(MessageIcon::None) == static_cast<int>(Notice::Face::Plain) &&
              static_cast<int>(MessageIcon::Information) == static_cast<int>(Notice::Face::Information) &&
              static_cast<int>(MessageIcon::Warning) == static_cast<int>(Notice::Face::Warning) &&
              static_cast<int>(MessageIcon::Error) == static_cast<int>(Notice::Face::Error));

class MessageEvents : public MessageSink {
public:
    explicit MessageEvents(Events& events) : events(events) {}
    void Show(const RomMessage& message) override {
        events.Tell({message.text, message.caption, static_cast<Notice::Face>(message.icon)});
    }

private:
    Events& events;
};

}  // namespace orv::engine
