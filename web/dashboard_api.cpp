/*
 * Turns an API call name and its query parameters into an ApiAnswer. Answer dispatches on the
 * name, builds a Params that refuses unknown or repeated names, reads and range-checks each value,
 * calls the matching DashboardSource method and renders its typed result as ordered JSON. Every
 * source result passes through Take, which returns the value or throws. BadParameter becomes a
 * 400, and a dash::Failure takes the status StatusOf picks; the function-try-block on Answer
 * catches both. Summary uses the injected clock and shifts to add up the current shift and day.
 */
#include "web/dashboard_api.h"

#include <charconv>
#include <set>
#include <stdexcept>

#include "journal/entry_format.h"

namespace orv::web {

namespace dash = journal::dashboard;
using json = nlohmann::ordered_json;

namespace {

// Used when "limit" is absent: for failures and for entries respectively.
inline constexpr int kDefaultFailures = 10;
inline constexpr int kDefaultEntries = 100;

// A parameter the request got wrong; becomes a 400 answer with its message.
class BadParameter : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One call's parameters: each at most once, none but the call's own.
class Params {
public:
    Params(const QueryParams& all, std::set<std::string_view> known) : all(all) {
        // upper_bound jumps past every value of the current name, so each distinct name is checked
        // once, in sorted order. For each name the unknown test comes before the repeat test.
        for (auto it = all.begin(); it != all.end(); it = all.upper_bound(it->first)) {
            if (!known.contains(it->first)) throw BadParameter("unknown parameter \"" + it->first + "\"");
            if (all.count(it->first) > 1) throw BadParameter("parameter \"" + it->first + "\" given more than once");
        }
    }

    std::optional<std::string> Text(const std::string& name) const {
        // The constructor refused repeats, so find returns the only value a name can have.
        const auto it = all.find(name);
        if (it == all.end()) return std::nullopt;
        return it->second;
    }
    std::string Required(const std::string& name) const {
        auto value = Text(name);
        if (!value) throw BadParameter("parameter \"" + name + "\" is missing");
        return *value;
    }
    // A whole number from min to max; fallback when absent.
    std::int64_t Number(const std::string& name, std::int64_t min, std::int64_t max, std::int64_t fallback) const {
        const auto text = Text(name);
        if (!text) return fallback;
        std::int64_t value = 0;
        // from_chars must consume the whole text and then pass the range check. "12x" stops at x,
        // "" and "+5" fail, and limit=0 against a minimum of 1 is refused.
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (text->empty() || error != std::errc() || end != text->data() + text->size() || value < min || value > max)
            throw BadParameter("parameter \"" + name + "\" takes a whole number from " + std::to_string(min) +
                               " to " + std::to_string(max));
        return value;
    }
    dash::TimePoint Time(const std::string& name) const {
        // Built on Required, so every call that filters on from and to must give both.
        const auto time = dash::ParseUtc(Required(name));
        if (!time)
            throw BadParameter("parameter \"" + name + "\" takes a UTC time: YYYY-MM-DD[THH:MM[:SS[.mmm]]][Z]");
        return *time;
    }
    // The station parameter: absent or empty for the whole line.
    std::optional<std::string> Station() const {
        auto station = Text("station");
        // "station=" is treated like no station at all.
        if (station && station->empty()) return std::nullopt;
        return station;
    }

private:
    // A reference to the query, so a Params must not outlive the QueryParams it was built from; in
    // Answer each one is local to its branch.
    const QueryParams& all;
};

// The answer, or its failure thrown: a bad parameter as such, any other as it is.
template <class T>
T Take(dash::Answer<T> answer) {
    if (auto* failure = std::get_if<dash::Failure>(&answer)) {
        // A source's own BadParameter is rethrown as ours, so it answers 400 with the bare message
        // and without the FailureKindText prefix that the dash::Failure handler adds.
        if (failure->kind == dash::FailureKind::BadParameter) throw BadParameter(failure->message);
        throw std::move(*failure);
    }
    return std::move(std::get<T>(answer));
}

dash::Filter FilterOf(const Params& params, dash::TimePoint from, dash::TimePoint to) {
    // A filter that MakeFilter refuses comes back through Take like any other failure.
    return Take(dash::MakeFilter(params.Station(), from, to));
}
// The two Time calls are arguments, so their order is unspecified: when both from and to are
// wrong, either one may be reported.
dash::Filter FilterOf(const Params& params) { return FilterOf(params, params.Time("from"), params.Time("to")); }

// Serializes as JSON null when no yield is available.
json Yield(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

json BucketJson(const dash::YieldBucket& b) {
    return {{"station", b.station},          {"start", dash::FormatUtc(b.bucketStart)},
            {"passed", b.passed},            {"failed", b.failed},
            {"first_passed", b.firstPassed}, {"first_pass_yield", Yield(b.FirstPassYield())}};
}

json EntryOf(const dash::DashboardEntry& e) {
    // seq is added to, or overwrites, whatever EntryJson produced.
    json fields = journal::EntryJson(e.entry);
    fields["seq"] = e.seq;
    return fields;
}

json EntriesJson(const std::vector<dash::DashboardEntry>& entries) {
    json list = json::array();
    for (const auto& e : entries) list.push_back(EntryOf(e));
    return list;
}

// The figures of a period that is one bucket (this shift, today): its one bucket, or
// zeros when no unit was tested.
json PeriodFigures(const std::vector<dash::YieldBucket>& buckets, dash::TimePoint start) {
    dash::YieldBucket sum;
    sum.bucketStart = start;
    // Adds every returned bucket rather than taking the first, so an empty list yields the default
    // counts and start is set explicitly.
    for (const auto& b : buckets) {
        sum.passed += b.passed;
        sum.failed += b.failed;
        sum.firstPassed += b.firstPassed;
    }
    return BucketJson(sum);
}

int StatusOf(dash::FailureKind kind) {
    // Unreachable, Refused and OldSchema give 503. QueryFailed, and any value not listed, fall
    // through to 500.
    switch (kind) {
    case dash::FailureKind::BadParameter: return 400;
    case dash::FailureKind::Unreachable:
    case dash::FailureKind::Refused:
    case dash::FailureKind::OldSchema: return 503;
    case dash::FailureKind::QueryFailed: break;
    }
    return 500;
}

std::optional<dash::Bucket> BucketNamed(std::string_view name) {
    // Exact lowercase names only; "Hour" gives nothing.
    if (name == "hour") return dash::Bucket::Hour;
    if (name == "shift") return dash::Bucket::Shift;
    if (name == "day") return dash::Bucket::Day;
    return std::nullopt;
}

}  // namespace

DashboardApi::DashboardApi(dash::DashboardSource& source, dash::Shifts shifts, Clock clock)
    : source(source), shifts(std::move(shifts)), clock(std::move(clock)) {}

ApiAnswer DashboardApi::Summary(const QueryParams& query) {
    // Summary takes only station; from and to come from the clock.
    const Params params(query, {"station"});
    const dash::TimePoint now = clock();
    // Up to the next millisecond, so that an entry of this very moment counts.
    const dash::TimePoint end = now + std::chrono::milliseconds(1);
    json answer = json::object();
    // Both periods share one now, so shift and day end at the same instant; each start comes from
    // BucketStart with the configured shifts.
    for (const auto& [name, bucket] : {std::pair{"shift", dash::Bucket::Shift}, std::pair{"day", dash::Bucket::Day}}) {
        const dash::TimePoint start = dash::BucketStart(now, bucket, shifts);
        // Grouping::Line asks for line-wide buckets, which PeriodFigures then adds up under the
        // period's start.
        answer[name] = PeriodFigures(Take(source.Yield(FilterOf(params, start, end), bucket, dash::Grouping::Line)), start);
    }
    return {200, answer};
}

// The handlers after the body cover every branch, Summary included; any other exception type
// leaves Answer.
ApiAnswer DashboardApi::Answer(std::string_view name, const QueryParams& query) try {
    if (name == "summary") return Summary(query);
    if (name == "stations") {
        // Takes no parameters, so any parameter at all is refused.
        const Params params(query, {});
        return {200, {{"stations", Take(source.Stations())}}};
    }
    if (name == "yield") {
        const Params params(query, {"station", "from", "to", "bucket", "group"});
        const auto bucket = BucketNamed(params.Required("bucket"));
        if (!bucket) throw BadParameter("parameter \"bucket\" is one of hour, shift, day");
        // group defaults to "line"; anything other than line or station is refused.
        const std::string group = params.Text("group").value_or("line");
        if (group != "line" && group != "station") throw BadParameter("parameter \"group\" is line or station");
        const auto grouping = group == "line" ? dash::Grouping::Line : dash::Grouping::PerStation;
        json buckets = json::array();
        for (const auto& b : Take(source.Yield(FilterOf(params), *bucket, grouping))) buckets.push_back(BucketJson(b));
        return {200, {{"buckets", buckets}}};
    }
    if (name == "failures") {
        const Params params(query, {"station", "from", "to", "limit"});
        // limit runs from 1 to dash::kMaxLimit and defaults to 10.
        const int limit = static_cast<int>(params.Number("limit", 1, dash::kMaxLimit, kDefaultFailures));
        json failures = json::array();
        for (const auto& f : Take(source.TopFailures(FilterOf(params), limit)))
            failures.push_back({{"operation", f.operation},
                                {"step", f.step ? json(*f.step) : json(nullptr)},
                                {"message", f.message},
                                {"count", f.count}});
        return {200, {{"failures", failures}}};
    }
    if (name == "firmware") {
        const Params params(query, {"station"});
        json firmware = json::array();
        for (const auto& f : Take(source.FirmwareInTheField(params.Station())))
            firmware.push_back({{"file_name", f.fileName}, {"sha256", f.sha256}, {"header", f.header}, {"units", f.units}});
        return {200, {{"firmware", firmware}}};
    }
    if (name == "unit") {
        const Params params(query, {"instance"});
        // instance is required; firmware stays null when the history has none.
        const dash::UnitHistory history = Take(source.History(params.Required("instance")));
        json firmware = nullptr;
        if (history.firmware) {
            const auto& f = *history.firmware;
            firmware = {{"station", f.station},
                        {"flashed_at", dash::FormatUtc(f.flashedAt)},
                        {"file_name", f.firmware.fileName},
                        {"size", f.firmware.size},
                        {"sha256", f.firmware.sha256},
                        {"header", f.firmware.header}};
        }
        return {200, {{"instance", history.instance}, {"entries", EntriesJson(history.entries)}, {"firmware", firmware}}};
    }
    if (name == "entries") {
        const Params params(query, {"after", "limit"});
        const dash::NewestEntries newest =
            Take(source.Newest(params.Number("after", 0, INT64_MAX, 0),
                               static_cast<int>(params.Number("limit", 1, dash::kMaxLimit, kDefaultEntries))));
        return {200, {{"entries", EntriesJson(newest.entries)}, {"next", newest.next}}};
    }
    // Any other name, including one that is well formed, gets a 404 that lists the known calls.
    return ErrorAnswer(404, "no API call \"" + std::string(name) +
                                "\" (summary, stations, yield, failures, firmware, unit, entries)");
} catch (const BadParameter& bad) {
    return ErrorAnswer(400, bad.what());
} catch (const dash::Failure& failure) {
    // The answer text is the kind's name, a colon and the message.
    return ErrorAnswer(StatusOf(failure.kind),
                       std::string(dash::FailureKindText(failure.kind)) + ": " + failure.message);
}

dash::TimePoint SystemNow() {
    // time_point_cast truncates, so 12:00:00.1239 becomes 12:00:00.123.
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

}  // namespace orv::web
