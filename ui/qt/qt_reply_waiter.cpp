/*
 * Waits for a serial reply in slices of kSlice, running the application's posted and pending
 * events between slices so the window stays live. For the length of a wait, an application-wide
 * event filter sees every event. A close of the window, or a quit request, ends the wait with
 * Closed and is swallowed. Any mouse or key input moves the deadline a full timeout ahead.
 */
#include "ui/qt/qt_reply_waiter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace orv::ui {

namespace {

// How long the wait sleeps on the event before it handles the window's events again.
constexpr std::chrono::milliseconds kSlice{10};

bool IsOperatorInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

}  // namespace

QtReplyWaiter::QtReplyWaiter(QWidget& window_) : window(window_) {}

WaitResult QtReplyWaiter::Wait(ReplyEvent& event, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    closeSeen = false;
    inputSeen = false;
    // Installed only for the length of the wait. The loop has no early return, so the removal
    // below always runs.
    QCoreApplication::instance()->installEventFilter(this);
    auto deadline = Clock::now() + timeout;
    WaitResult result = WaitResult::TimedOut;
    for (;;) {
        // A slice never sleeps past the deadline: with 25 ms left, the slices are about 10, 10 and
        // 5 ms.
        result = event.WaitUntil(std::min(Clock::now() + kSlice, deadline));
        if (result != WaitResult::TimedOut) break;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (closeSeen) {
            result = WaitResult::Closed;
            break;
        }
        if (inputSeen) {
            inputSeen = false;
            // Input restarts the whole timeout, not the remainder, so an operator who keeps
            // working keeps the wait going.
            deadline = Clock::now() + timeout;
        }
        if (Clock::now() >= deadline) break;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    return result;
}

bool QtReplyWaiter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Returning true swallows the event, so the window stays open and the quit does not happen.
    // The caller learns of it from Closed.
    if ((type == QEvent::Close && watched == &window) || type == QEvent::Quit) {
        closeSeen = true;
        event->ignore();
        return true;
    }
    // Input is only noted, not consumed: it still reaches its widget.
    if (IsOperatorInput(type)) inputSeen = true;
    return false;
}

}  // namespace orv::ui
