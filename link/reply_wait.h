// The serial reply wait: the receive thread sets a ReplyEvent when a reply is ready,
// and ReadReply waits for it through a ReplyWaiter, which may let the window work
// meanwhile (the dialog supplies one that runs its event loop).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orv {

enum class WaitResult {
    Signalled,  // the event was set
    TimedOut,   // the time-out passed with no window input
    Closed,     // a close or quit request arrived; it is consumed
};

// An auto-reset event: Set wakes a wait, which takes the signal. Close asks the
// current (or next) wait to end as Closed, for a program without a window.
class ReplyEvent {
public:
    void Set();
    void Reset();
    void Close();
    WaitResult WaitUntil(std::chrono::steady_clock::time_point deadline);

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    bool closeRequested = false;
};

class ReplyWaiter {
public:
    virtual ~ReplyWaiter() = default;
    // Waits for event at most timeout. A waiter that handles window input in the
    // meantime starts a fresh time-out after each input it dispatches.
    virtual WaitResult Wait(ReplyEvent& event, std::chrono::milliseconds timeout) = 0;
};

// The waiter without a window: waits on the event alone.
class ConditionReplyWaiter : public ReplyWaiter {
public:
    WaitResult Wait(ReplyEvent& event, std::chrono::milliseconds timeout) override;
};

}  // namespace orv
