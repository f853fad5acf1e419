// Time: a monotonic clock and sleeps (faked in tests so waits are asserted, not spent),
// and the PC's local time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace orv::platform {

struct LocalTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0;      // 1..12
    std::uint8_t day = 0;        // 1..31
    std::uint8_t dayOfWeek = 0;  // 0 = Sunday
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint16_t milliseconds = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::milliseconds now() = 0;  // monotonic
    virtual void sleep(std::chrono::milliseconds duration) = 0;
    virtual LocalTime localTime() = 0;
};

// This machine's clock, for a program that needs only the time of the platform.
std::unique_ptr<Clock> makeSystemClock();

}  // namespace orv::platform
