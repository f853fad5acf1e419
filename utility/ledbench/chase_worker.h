// The chase worker's thread: one worker at a time, each step under the frame port's
// lock, an interruptible sleep between steps, and a run number that an old worker
// compares after every wake so that it ends instead of stepping once a newer chase
// started or the chase was stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/utility/frame_port.h"

namespace orv::utility {

// The sleep between two chase steps. Tests put in a waiter that they drive.
class ChaseWaiter {
public:
    virtual ~ChaseWaiter() = default;
    // Called with lock held, which it releases while asleep. Returns once delay has
    // passed, or earlier once stopped() is true after a Wake.
    virtual void Sleep(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds delay,
                       const std::function<bool()>& stopped) = 0;
    // Called with the lock held: a sleeping worker looks at stopped() again.
    virtual void Wake() = 0;
};

// Sleeps on the steady clock.
class ConditionWaiter : public ChaseWaiter {
public:
    void Sleep(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds delay,
               const std::function<bool()>& stopped) override {
        wake.wait_for(lock, delay, stopped);
    }
    void Wake() override { wake.notify_all(); }

private:
    std::condition_variable wake;
};

class ChaseWorker {
public:
    // Runs with the port's lock held; the sleep before the next step, or nothing when
    // the chase is over.
    using Step = std::function<std::optional<std::chrono::milliseconds>()>;

    ChaseWorker(FramePort& port, ChaseWaiter& waiter) : port(port), waiter(waiter) {}
    // The program's end: stops the worker and joins it. It leaves its sleep at once, so
    // the join lasts at most the step it is in.
    ~ChaseWorker();
    ChaseWorker(const ChaseWorker&) = delete;
    ChaseWorker& operator=(const ChaseWorker&) = delete;

    // Called with the port's lock held: the worker takes no further step and leaves its
    // sleep. Does not wait for it.
    void Stop();
    // Called without the lock: ends the previous worker (which is then between steps,
    // so the join is short) and starts a new one that steps at once.
    void Start(Step step);

private:
    void Run(std::uint64_t run, const Step& step);

    FramePort& port;
    ChaseWaiter& waiter;
    std::uint64_t generation = 0;  // guarded by the port's lock
    std::thread thread;
};

}  // namespace orv::utility
