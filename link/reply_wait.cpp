/*
 * An auto-reset event built from a mutex, a condition variable and two flags, plus the windowless
 * waiter that blocks on it until a deadline.
 */
#include "link/reply_wait.h"

namespace orv {

void ReplyEvent::Set() {
    {
        std::lock_guard lock(mutex);
        signalled = true;
    }
    changed.notify_all();
}

void ReplyEvent::Reset() {
    std::lock_guard lock(mutex);
    signalled = false;
}

void ReplyEvent::Close() {
    {
        std::lock_guard lock(mutex);
        closeRequested = true;
    }
    changed.notify_all();
}

WaitResult ReplyEvent::WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    changed.wait_until(lock, deadline, [&] { return signalled || closeRequested; });
    // A pending signal wins over a close; the close request then stays set for the next wait.
    if (signalled) {
        signalled = false;
        return WaitResult::Signalled;
    }
    if (closeRequested) {
        closeRequested = false;
        return WaitResult::Closed;
    }
    return WaitResult::TimedOut;
}

// The deadline is fixed once here, so spurious wake-ups do not extend the time-out.
WaitResult ConditionReplyWaiter::Wait(ReplyEvent& event, std::chrono::milliseconds timeout) {
    return event.WaitUntil(std::chrono::steady_clock::now() + timeout);
}

}  // namespace orv
