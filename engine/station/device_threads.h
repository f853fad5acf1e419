// One device per thread: each device of a run works on a thread of its own, with its
// own link and platform view, and one device's failure never stops another.
#pragma once

#include <pthread.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace orv::engine::station {

// Runs job for every target, each on a thread named "orv-device-N" (a single target on
// the calling thread), and calls done on that thread as soon as its job has ended.
// Returns the outcomes in the targets' order once every thread has ended.
template <class Target, class Outcome>
std::vector<Outcome> RunOnEach(const std::vector<Target>& targets, const std::function<Outcome(const Target&)>& job,
                               const std::function<void(const Target&, const Outcome&)>& done) {
    std::vector<Outcome> outcomes(targets.size());
    const auto run = [&](std::size_t i) {
        outcomes[i] = job(targets[i]);
        done(targets[i], outcomes[i]);
    };
    if (targets.size() == 1) {
        run(0);
        return outcomes;
    }
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        threads.emplace_back(run, i);
        // A thread's name holds 15 characters.
        const std::string name = ("orv-device-" + std::to_string(i)).substr(0, 15);
        pthread_setname_np(threads.back().native_handle(), name.c_str());
    }
    threads.clear();  // joins
    return outcomes;
}

}  // namespace orv::engine::station
