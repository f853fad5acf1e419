// The serial reply wait of Flashwick's window: waits for the reply event while the
// window keeps working (timer ticks, clicks, painting). A close of the window or a
// quit request ends the wait and is consumed; the operator's input starts the
// time-out afresh.
#pragma once

#include <QObject>

#include "link/reply_wait.h"

class QWidget;

namespace orv::ui {

class QtReplyWaiter : public QObject, public ReplyWaiter {
public:
    explicit QtReplyWaiter(QWidget& window);

    WaitResult Wait(ReplyEvent& event, std::chrono::milliseconds timeout) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window;
    bool closeSeen = false;
    bool inputSeen = false;
};

}  // namespace orv::ui
