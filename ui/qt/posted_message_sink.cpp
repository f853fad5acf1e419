/*
 * Forwards each message from the receive thread to the window's thread as a queued call that shows
 * the message there.
 */
#include "ui/qt/posted_message_sink.h"

#include <QMetaObject>

#include "ui/qt/flashwick_window.h"
#include "updater/shell/show_rom_message.h"

namespace orv::ui {

void PostedMessageSink::Show(const RomMessage& message) {
    FlashwickWindow* target = &window;
    // The message is captured by value, and a queued call returns at once, so the receive thread
    // never waits for the box.
    QMetaObject::invokeMethod(
        target, [target, message] { updater::ShowRomMessage(*target, message); }, Qt::QueuedConnection);
}

}  // namespace orv::ui
