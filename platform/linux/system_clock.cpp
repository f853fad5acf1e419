/*
 * Reads this machine's clocks. now() comes from the steady clock, so it only measures intervals
 * and is not wall time. localTime() splits the wall clock into calendar fields in the local zone.
 */
#include <ctime>
#include <thread>

#include "platform/linux/linux_platform.h"

namespace orv::platform {

std::chrono::milliseconds SystemClock::now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::unique_ptr<Clock> makeSystemClock() { return std::make_unique<SystemClock>(); }

void SystemClock::sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

LocalTime SystemClock::localTime() {
    const auto current = std::chrono::system_clock::now();
    // Only whole seconds go to localtime_r; the remainder fills milliseconds, so a reading 750 ms
    // past a second gives 750.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(current);
    const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
    std::tm parts{};
    localtime_r(&whole, &parts);

    LocalTime time;
    // tm counts years from 1900 and months from 0; both are shifted to plain numbers here.
    time.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
    time.month = static_cast<std::uint8_t>(parts.tm_mon + 1);
    time.day = static_cast<std::uint8_t>(parts.tm_mday);
    // tm_wday counts from Sunday as 0 and is kept unchanged.
    time.dayOfWeek = static_cast<std::uint8_t>(parts.tm_wday);
    time.hour = static_cast<std::uint8_t>(parts.tm_hour);
    time.minute = static_cast<std::uint8_t>(parts.tm_min);
    // A leap second shows as 60 in tm; the record has no room for it.
    time.second = static_cast<std::uint8_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
    time.milliseconds = static_cast<std::uint16_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(current - seconds).count());
    return time;
}

}  // namespace orv::platform
