/*
 * Runs each chase on its own thread, which holds the port's lock for every step and gives it up
 * only while sleeping.
 */
#include "utility/ledbench/chase_worker.h"

#include <utility>

namespace orv::utility {

ChaseWorker::~ChaseWorker() {
    {
        // Stop needs the lock, but the join comes after it is released, because the worker must
        // get the lock back to leave its sleep.
        auto lock = port.Exclusive();
        Stop();
    }
    if (thread.joinable()) thread.join();
}

void ChaseWorker::Stop() {
    ++generation;
    waiter.Wake();
}

void ChaseWorker::Start(Step step) {
    std::uint64_t run = 0;
    {
        auto lock = port.Exclusive();
        Stop();
        // Only the new thread's run number matches this generation.
        run = generation;
    }
    if (thread.joinable()) thread.join();
    thread = std::thread([this, run, step = std::move(step)] { Run(run, step); });
}

void ChaseWorker::Run(std::uint64_t run, const Step& step) {
    auto lock = port.Exclusive();
    const auto stopped = [this, run] { return run != generation; };
    while (!stopped()) {
        const auto delay = step();
        if (!delay) return;
        waiter.Sleep(lock, *delay, stopped);
    }
}

}  // namespace orv::utility
