// Clock and network adapter address of the running system, checked against what the
// system itself says.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>

#include "platform/linux/linux_platform.h"

namespace orv::platform {
namespace {

using namespace std::chrono_literals;

// The start and end are both read from the clock's own now(), so the check also requires now() and
// sleep() to share one monotonic time base; a wake-up before 20 ms fails it.
TEST(SystemClock, SleepWaitsAtLeastItsDurationOnTheMonotonicClock) {
    SystemClock clock;
    const auto before = clock.now();
    clock.sleep(20ms);
    EXPECT_GE(clock.now() - before, 20ms);
}

// The tuple holds the fields in order from year to milliseconds, so tuple comparison orders two
// readings field by field; dayOfWeek cannot decide it, since it only changes when day changes
// first.
auto Fields(const LocalTime& t) {
    return std::make_tuple(t.year, t.month, t.day, t.dayOfWeek, t.hour, t.minute, t.second, t.milliseconds);
}

// Builds what localTime should report for a system_clock instant: whole seconds go through
// localtime_r in the local zone, and milliseconds are the part below the second, e.g. 1.250 s past
// a whole second gives 250.
LocalTime Expected(std::chrono::system_clock::time_point at) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at);
    const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
    std::tm parts{};
    localtime_r(&whole, &parts);
    // tm_year counts from 1900 and tm_mon from 0, so both are shifted; tm_wday is kept as is, with
    // Sunday as 0.
    return LocalTime{static_cast<std::uint16_t>(parts.tm_year + 1900),
                     static_cast<std::uint8_t>(parts.tm_mon + 1),
                     static_cast<std::uint8_t>(parts.tm_mday),
                     static_cast<std::uint8_t>(parts.tm_wday),
                     static_cast<std::uint8_t>(parts.tm_hour),
                     static_cast<std::uint8_t>(parts.tm_min),
                     static_cast<std::uint8_t>(parts.tm_sec),
                     static_cast<std::uint16_t>((at - seconds) / 1ms)};
}

// localTime reads the system clock itself, so it is bracketed between two readings instead of
// compared with one exact value.
TEST(SystemClock, LocalTimeLiesBetweenTwoReadingsOfTheSystemClock) {
    SystemClock clock;
    const auto before = Expected(std::chrono::system_clock::now());
    const LocalTime now = clock.localTime();
    const auto after = Expected(std::chrono::system_clock::now());
    EXPECT_LE(Fields(before), Fields(now));
    EXPECT_LE(Fields(now), Fields(after));
}

// Gives the file's first line without its newline, or an empty string when the file cannot be
// opened.
std::string ReadLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The first non-loopback interface by index with a non-zero hardware address, from sysfs.
std::optional<AdapterAddress> AddressFromSysfs() {
    // Keyed by ifindex, so interfaces are visited in index order and not in the directory's order.
    std::map<int, std::filesystem::path> byIndex;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net"))
        byIndex[std::stoi(ReadLine(entry.path() / "ifindex"))] = entry.path();
    for (const auto& [index, dir] : byIndex) {
        // flags is hexadecimal text.
        if (std::stoul(ReadLine(dir / "flags"), nullptr, 16) & 0x8) continue;  // IFF_LOOPBACK
        AdapterAddress address{};
        const std::string text = ReadLine(dir / "address");  // "02:fc:00:00:00:01"
        std::size_t n = 0;
        // Each octet is two hex digits and a colon, so pos steps by 3: "02:fc:00:00:00:01" is read
        // at 0, 3, 6 and so on, stopping once address is full or the text runs out.
        for (std::size_t pos = 0; pos + 1 < text.size() && n < address.size(); pos += 3)
            address[n++] = static_cast<std::uint8_t>(std::stoul(text.substr(pos, 2), nullptr, 16));
        // An all-zero address counts as none, so the search goes on to the next index.
        if (std::any_of(address.begin(), address.end(), [](std::uint8_t b) { return b != 0; }))
            return address;
    }
    return std::nullopt;
}

// Both sides are optionals, so a machine without such an interface passes only if
// firstAdapterAddress also gives nullopt.
TEST(SystemNetwork, FirstAdapterAddressIsTheFirstRealHardwareAddress) {
    SystemNetwork network;
    EXPECT_EQ(network.firstAdapterAddress(), AddressFromSysfs());
}

}  // namespace
}  // namespace orv::platform
