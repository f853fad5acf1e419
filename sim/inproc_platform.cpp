/*
 * FakeClock keeps simulated time as a millisecond count behind one mutex: sleep() logs the
 * duration and moves time forward at once without blocking, advance() moves it without logging,
 * and now(), localTime() and sleeps() all read under the same lock.
 */
#include "sim/inproc_platform.h"

namespace orv::sim {

std::chrono::milliseconds FakeClock::now() {
    std::lock_guard lock(mutex);
    return current;
}

void FakeClock::sleep(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex);
    sleepLog.push_back(duration);
    current += duration;
}

platform::LocalTime FakeClock::localTime() {
    std::lock_guard lock(mutex);
    return localTimeValue;
}

void FakeClock::advance(std::chrono::milliseconds duration) {
    std::lock_guard lock(mutex);
    current += duration;
}

std::vector<std::chrono::milliseconds> FakeClock::sleeps() const {
    std::lock_guard lock(mutex);
    return sleepLog;
}

}  // namespace orv::sim
