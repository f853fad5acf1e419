// Message boxes that the serial receive thread asks for: posted to Flashwick's
// window, which shows each one on its own thread; the receive thread never waits.
#pragma once

#include "link/message_sink.h"

namespace orv::ui {

class FlashwickWindow;

class PostedMessageSink : public MessageSink {
public:
    explicit PostedMessageSink(FlashwickWindow& window) : window(window) {}
    void Show(const RomMessage& message) override;

private:
    FlashwickWindow& window;
};

}  // namespace orv::ui
