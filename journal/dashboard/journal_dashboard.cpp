/*
 * Implements DashboardSource over any QueryConnection: each method checks what its parameters
 * need, runs the matching fixed SQL from Queries through Run, and turns the rows of texts into
 * typed answers with the small converters below. Run holds the mutex, so questions from several
 * threads reach the one session in turn. Yield cuts the period into bucket bounds on this side,
 * with BucketStart and NextBucketStart, and sends them to its query as a JSON array. History and
 * TopFailures still reshape the rows after their query returns.
 */
#include "journal/dashboard/journal_dashboard.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "journal/former_names.h"
#include "journal/journal_store.h"
#include "journal/text_escape.h"

namespace orv::journal::dashboard {

namespace {

// Text that does not begin with a decimal number gives 0; anything after a valid numeric prefix is
// ignored, so "12abc" gives 12.
std::int64_t Number(const std::optional<std::string>& text) {
    std::int64_t value = 0;
    if (text) std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

// Negative values clamp to 0, so a count never becomes a huge unsigned number.
std::uint64_t Count(const std::optional<std::string>& text) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, Number(text)));
}

// An absent cell gives an empty string; present text passes through AsUtf8.
std::string Text(const std::optional<std::string>& text) { return text ? AsUtf8(*text) : std::string(); }

// Text that ParseUtc rejects gives the zero TimePoint rather than a failure.
TimePoint Time(const std::optional<std::string>& text) { return ParseUtc(text.value_or("")).value_or(TimePoint{}); }

// An absent station binds as the monostate Param, which the connections send as SQL NULL.
Param StationParam(const std::optional<std::string>& station) {
    return station ? Param(*station) : Param(std::monostate{});
}

std::optional<Failure> CheckLimit(int limit, int most) {
    if (limit >= 1 && limit <= most) return std::nullopt;
    return Failure{FailureKind::BadParameter, "a limit is 1 to " + std::to_string(most)};
}

// seq, then the journal's columns.
DashboardEntry EntryOfRow(const Row& row) {
    // Cell i + 1 holds journal column i, because cell 0 is seq. A NULL cell leaves that column
    // unset, and integer columns go through Number, so a non-numeric integer cell becomes 0.
    ColumnValues values;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        const auto& cell = row.at(i + 1);
        if (!cell) continue;
        if (kColumns[i].Integer())
            values[i] = Number(cell);
        else
            values[i] = *cell;
    }
    return {Number(row.at(0)), EntryFromStoredValues(std::move(values))};
}

std::string JsonTimes(const std::vector<TimePoint>& times) {
    std::string json = "[";
    // Each time is quoted, and every one after the first gets a leading comma: two times give
    // ["t1","t2"] and none gives []. FormatUtc's text needs no escaping.
    for (const TimePoint& time : times) json += (json.size() > 1 ? ",\"" : "\"") + FormatUtc(time) + "\"";
    return json + "]";
}

}  // namespace

TimePoint NextBucketStart(TimePoint start, Bucket bucket, const Shifts& shifts) {
    using namespace std::chrono;
    switch (bucket) {
    case Bucket::Hour: return start + hours{1};
    case Bucket::Day: return start + days{1};
    case Bucket::Shift: break;
    }
    // With no shift starts, a shift bucket is a whole UTC day, as in BucketStart.
    if (shifts.starts.empty()) return start + days{1};
    const auto day = floor<days>(start);
    const int minute = static_cast<int>(duration_cast<minutes>(start - day).count());
    // Takes the first start strictly after the minute of the day. With starts 06:00, 14:00 and
    // 22:00, a bucket starting at 14:00 is followed by one at 22:00 the same day.
    const auto next = std::upper_bound(shifts.starts.begin(), shifts.starts.end(), minute);
    if (next != shifts.starts.end()) return day + minutes{*next};
    // Past the last start, the next shift is the first start of the next day: from 22:00 that is
    // 06:00 tomorrow.
    return day + days{1} + minutes{shifts.starts.front()};
}

JournalDashboard::JournalDashboard(std::unique_ptr<QueryConnection> connection_, const Queries& queries_,
                                   Shifts shifts_)
    : connection(std::move(connection_)), queries(queries_), shifts(std::move(shifts_)) {}

// Every query goes through here, so the guard serialises all use of the one connection, including
// a PostgreSQL reconnect inside its Run.
Answer<std::vector<Row>> JournalDashboard::Run(const std::string& sql, const std::vector<Param>& params) {
    std::lock_guard lock(guard);
    return connection->Run(sql, params);
}

Answer<std::vector<YieldBucket>> JournalDashboard::Yield(const Filter& filter, Bucket bucket, Grouping grouping) {
    // The bounds cut [from, to) at every bucket start inside it; the first bucket is
    // named by its own start even when the period begins later.
    std::vector<TimePoint> bounds{filter.From()};
    // Hourly from 06:30 to 09:00: first is 06:00, the loop adds 07:00 and 08:00, and to closes the
    // list. That gives bounds 06:30, 07:00, 08:00, 09:00 and three buckets, the first named 06:00.
    const TimePoint first = BucketStart(filter.From(), bucket, shifts);
    for (TimePoint next = NextBucketStart(first, bucket, shifts); next < filter.To();
         next = NextBucketStart(next, bucket, shifts))
        bounds.push_back(next);
    bounds.push_back(filter.To());
    // Parameters in order: the station or NULL, the bounds as a JSON array, 1 for per-station rows
    // or else 0, and the period's ends as journal-format times.
    auto rows = Run(queries.yield, {StationParam(filter.Station()), JsonTimes(bounds),
                                    std::int64_t{grouping == Grouping::PerStation ? 1 : 0},
                                    FormatUtc(filter.From()), FormatUtc(filter.To())});
    if (auto* failure = std::get_if<Failure>(&rows)) return *failure;
    std::vector<YieldBucket> buckets;
    for (const Row& row : std::get<std::vector<Row>>(rows)) {
        // Column 0 is the bucket's index into bounds, bucket n covering [bounds[n], bounds[n+1]).
        // Columns 1 to 4 are station, passed, failed and first passed.
        const auto n = static_cast<std::size_t>(Number(row.at(0)));
        if (n + 1 >= bounds.size()) continue;  // past the last bound: not a bucket
        buckets.push_back({Text(row.at(1)), n == 0 ? first : bounds[n], Count(row.at(2)), Count(row.at(3)),
                           Count(row.at(4))});
    }
    return buckets;
}

Answer<std::vector<FailureCount>> JournalDashboard::TopFailures(const Filter& filter, int limit) {
    if (auto failure = CheckLimit(limit, kMaxLimit)) return *failure;
    auto rows = Run(queries.failures, {StationParam(filter.Station()), FormatUtc(filter.From()),
                                       FormatUtc(filter.To()), std::int64_t{limit}});
    if (auto* failure = std::get_if<Failure>(&rows)) return *failure;
    // An older version's name of an operation counts as today's.
    std::vector<FailureCount> counts;
    for (const Row& row : std::get<std::vector<Row>>(rows)) {
        FailureCount count{CurrentOperationName(Text(row.at(0))), std::nullopt, Text(row.at(2)), Count(row.at(3))};
        // A NULL step stays absent, so a failure outside a station job never merges with one at
        // step 0.
        if (row.at(1)) count.step = Count(row.at(1));
        // Rows whose operation, step and message match after renaming are added together. Rows
        // counting 3 and 2 under a former and a current name become one row of 5.
        const auto same = std::find_if(counts.begin(), counts.end(), [&](const FailureCount& c) {
            return std::tie(c.operation, c.step, c.message) == std::tie(count.operation, count.step, count.message);
        });
        if (same != counts.end())
            same->count += count.count;
        else
            counts.push_back(std::move(count));
    }
    // Stable, so rows of equal count keep the order the query returned them in.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const FailureCount& a, const FailureCount& b) { return a.count > b.count; });
    return counts;
}

Answer<std::vector<FirmwareInField>> JournalDashboard::FirmwareInTheField(const std::optional<std::string>& station) {
    // This method takes a bare station rather than a Filter, so it checks the name itself.
    if (station)
        if (auto failure = CheckStation(*station)) return *failure;
    auto rows = Run(queries.firmwareInField, {StationParam(station)});
    if (auto* failure = std::get_if<Failure>(&rows)) return *failure;
    std::vector<FirmwareInField> field;
    for (const Row& row : std::get<std::vector<Row>>(rows))
        field.push_back({Text(row.at(0)), Text(row.at(1)), Text(row.at(2)), Count(row.at(3))});
    return field;
}

Answer<std::vector<UnitFirmware>> JournalDashboard::UnitsFirmware(const Filter& filter, int limit) {
    if (auto failure = CheckLimit(limit, kMaxLimit)) return *failure;
    auto rows = Run(queries.unitsFirmware, {StationParam(filter.Station()), FormatUtc(filter.From()),
                                            FormatUtc(filter.To()), std::int64_t{limit}});
    if (auto* failure = std::get_if<Failure>(&rows)) return *failure;
    std::vector<UnitFirmware> units;
    // Columns are instance, station and flash time, then four columns that build the
    // FirmwareFacts, the second of them read as a count.
    for (const Row& row : std::get<std::vector<Row>>(rows))
        units.push_back({Text(row.at(0)), Text(row.at(1)), Time(row.at(2)),
                         FirmwareFacts{Text(row.at(3)), Count(row.at(4)), Text(row.at(5)), Text(row.at(6))}});
    return units;
}

Answer<UnitHistory> JournalDashboard::History(const std::string& instance) {
    if (instance.empty() || instance.size() > kMaxInstanceBytes)
        return Failure{FailureKind::BadParameter,
                       "an instance identifier is 1 to " + std::to_string(kMaxInstanceBytes) + " bytes"};
    // One row more than is kept is asked for, so that an extra row shows the history was cut.
    auto rows = Run(queries.history, {instance, std::int64_t{kMaxHistoryEntries + 1}});
    if (auto* failure = std::get_if<Failure>(&rows)) return *failure;
    UnitHistory history;
    history.instance = instance;
    for (const Row& row : std::get<std::vector<Row>>(rows)) history.entries.push_back(EntryOfRow(row));
    // With 10001 rows, the last is dropped and truncated is set. The firmware search below then
    // sees only the kept, oldest entries.
    if (history.entries.size() > static_cast<std::size_t>(kMaxHistoryEntries)) {
        history.entries.resize(kMaxHistoryEntries);
        history.truncated = true;
    }
    // The firmware it carries: its newest successful flash (entries are oldest first).
    for (auto e = history.entries.rbegin(); e != history.entries.rend(); ++e) {
        const Entry& entry = e->entry;
        if (entry.operation != operation::Download || entry.result != Result::Success || !entry.firmware) continue;
        history.firmware = UnitFirmware{instance, entry.station, Time(entry.timeUtc), *entry.firmware};
        break;
    }
    return history;
}

Answer<NewestEntries> JournalDashboard::Newest(std::int64_t after, int limit) {
    if (after < 0) return Failure{FailureKind::BadParameter, "a seq is 0 or more"};
    if (auto failure = CheckLimit(limit, kMaxLimit)) return *failure;
    auto rows = Run(queries.newest, {after, std::int64_t{limit}});
    if (auto* failure = std::get_if<Failure>(&rows)) return *failure;
    NewestEntries newest;
    // next starts at after, so an empty answer tells the caller to ask after the same seq again.
    // Otherwise it becomes the largest seq returned, whatever the row order.
    newest.next = after;
    for (const Row& row : std::get<std::vector<Row>>(rows)) {
        newest.entries.push_back(EntryOfRow(row));
        newest.next = std::max(newest.next, newest.entries.back().seq);
    }
    return newest;
}

Answer<std::vector<std::string>> JournalDashboard::Stations() {
    auto rows = Run(queries.stations, {});
    if (auto* failure = std::get_if<Failure>(&rows)) return *failure;
    std::vector<std::string> stations;
    for (const Row& row : std::get<std::vector<Row>>(rows)) stations.push_back(Text(row.at(0)));
    return stations;
}

}  // namespace orv::journal::dashboard
