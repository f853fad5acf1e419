/*
 * Parses and writes UTC times in the dashboard's text form, names each failure kind, and checks a
 * request's station and period before any query. MakeFilter runs CheckStation only when a station
 * is given, then checks the period's order and length. It returns either a Filter or a
 * bad-parameter Failure.
 */
#include "journal/dashboard/dashboard_source.h"

#include <cctype>
#include <cstdio>

#include "journal/text_escape.h"

namespace orv::journal::dashboard {

namespace {

// Reads exactly count decimal digits starting at at, so "0907" at 0 with count 4 gives 907. It
// fails when the text is too short or any byte is not a digit.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (text.size() < at + count) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Only bytes below 0x20 and DEL count, so UTF-8 bytes of 0x80 and above pass.
bool HasControl(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

Failure BadParameter(std::string message) { return {FailureKind::BadParameter, std::move(message)}; }

}  // namespace

// Accepts a date alone, or a date then T, t or a space and HH:MM, then an optional :SS and an
// optional .mmm, with a trailing Z or z optional. Only lengths 10, 16, 19 and 23 pass, and any
// missing part counts as 0, so a date alone means midnight.
std::optional<TimePoint> ParseUtc(std::string_view text) {
    using namespace std::chrono;
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (text.size() < 10 || !Digits(text, 0, 4, y) || text[4] != '-' || !Digits(text, 5, 2, mo) || text[7] != '-' ||
        !Digits(text, 8, 2, d))
        return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // year_month_day::ok rejects days the month lacks, such as the 30th of February.
    if (!date.ok()) return std::nullopt;
    if (text.size() > 10) {
        if ((text[10] != 'T' && text[10] != 't' && text[10] != ' ') || text.size() < 16 || !Digits(text, 11, 2, h) ||
            text[13] != ':' || !Digits(text, 14, 2, mi))
            return std::nullopt;
        if (text.size() > 16 && (text.size() < 19 || text[16] != ':' || !Digits(text, 17, 2, s))) return std::nullopt;
        // The fraction must be exactly three digits, since the text must then be 23 bytes long.
        if (text.size() > 19 && (text.size() != 23 || text[19] != '.' || !Digits(text, 20, 3, ms)))
            return std::nullopt;
        // Hours above 23, minutes above 59 and seconds above 59 fail, so a leap second's :60 is
        // rejected.
        if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    }
    return TimePoint{sys_days{date}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

std::string FormatUtc(TimePoint time) {
    using namespace std::chrono;
    // floor, unlike a plain cast, keeps times before the epoch on the right day.
    const auto day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss clock{time - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::string_view FailureKindText(FailureKind kind) {
    switch (kind) {
    case FailureKind::BadParameter: return "bad parameter";
    case FailureKind::Unreachable: return "unreachable";
    case FailureKind::Refused: return "refused";
    case FailureKind::OldSchema: return "old schema";
    case FailureKind::QueryFailed: return "query failed";
    }
    // Reached only for a value outside the enum.
    return "query failed";
}

std::optional<Failure> CheckStation(std::string_view station) {
    // The limit counts bytes, not characters.
    if (station.empty() || station.size() > kMaxStationBytes)
        return BadParameter("a station name is 1 to " + std::to_string(kMaxStationBytes) + " bytes");
    if (!IsValidUtf8(station) || HasControl(station))
        return BadParameter("a station name is UTF-8 text without control characters");
    return std::nullopt;
}

Answer<Filter> MakeFilter(std::optional<std::string> station, TimePoint from, TimePoint to) {
    if (station)
        if (auto failure = CheckStation(*station)) return *failure;
    // An empty period, where from equals to, is rejected along with a reversed one.
    if (!(from < to)) return BadParameter("the period's start must be before its end");
    // The message reads kMaxSpan's count as days.
    if (to - from > kMaxSpan) return BadParameter("a period is at most " + std::to_string(kMaxSpan.count()) + " days");
    Filter filter;
    filter.station = std::move(station);
    filter.from = from;
    filter.to = to;
    return filter;
}

}  // namespace orv::journal::dashboard
