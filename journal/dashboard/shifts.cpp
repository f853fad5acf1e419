/*
 * Parses the settings' shift starts and finds the bucket start that holds a time, for hours, UTC
 * days and shifts. ParseShifts reads comma-separated HH:MM items into minutes after midnight UTC.
 * BucketStart searches them with upper_bound, which relies on the ascending order ParseShifts
 * enforces.
 */
#include <algorithm>

#include "journal/dashboard/dashboard_source.h"

namespace orv::journal::dashboard {

std::optional<Shifts> ParseShifts(std::string_view text, std::string& problem) {
    Shifts shifts;
    // The default starts are cleared, so only the text's items remain.
    shifts.starts.clear();
    // Looping while at <= size makes empty text, or a trailing comma, give an empty last item,
    // which fails as not HH:MM. At least one start is therefore required.
    for (std::size_t at = 0; at <= text.size();) {
        auto comma = text.find(',', at);
        if (comma == std::string_view::npos) comma = text.size();
        std::string_view part = text.substr(at, comma - at);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        // A non-digit gives -100, which makes the sum negative. "6:00" fails on its length and
        // "24:00" on its range.
        const auto digit = [&](std::size_t i) { return part[i] >= '0' && part[i] <= '9' ? part[i] - '0' : -100; };
        const int hours = part.size() == 5 && part[2] == ':' ? digit(0) * 10 + digit(1) : -1;
        const int minutes = part.size() == 5 && part[2] == ':' ? digit(3) * 10 + digit(4) : -1;
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
            problem = "shift start \"" + std::string(part.substr(0, 16)) + "\" is not HH:MM";
            return std::nullopt;
        }
        const int start = hours * 60 + minutes;
        if (!shifts.starts.empty() && start <= shifts.starts.back()) {
            problem = "shift starts must be in ascending order, without repeats";
            return std::nullopt;
        }
        if (shifts.starts.size() == 24) {
            problem = "at most 24 shifts";
            return std::nullopt;
        }
        shifts.starts.push_back(start);
        at = comma + 1;
    }
    return shifts;
}

TimePoint BucketStart(TimePoint time, Bucket bucket, const Shifts& shifts) {
    using namespace std::chrono;
    const auto day = floor<days>(time);
    switch (bucket) {
    case Bucket::Hour: return floor<hours>(time);
    case Bucket::Day: return day;
    case Bucket::Shift: break;
    }
    if (shifts.starts.empty()) return day;
    const int minute = static_cast<int>(duration_cast<minutes>(time - day).count());
    // The last start at or before the minute; before the first, yesterday's last shift.
    const auto after = std::upper_bound(shifts.starts.begin(), shifts.starts.end(), minute);
    // With starts 06:00, 14:00 and 22:00, 03:10 is minute 190, before the first start, so its
    // bucket starts at 22:00 the day before; 15:00 gives 14:00.
    if (after == shifts.starts.begin()) return day - days{1} + minutes{shifts.starts.back()};
    return day + minutes{*std::prev(after)};
}

}  // namespace orv::journal::dashboard
