// What the factory dashboard reads: typed questions over the line's journal (the
// shared PostgreSQL table, or one station's SQLite file) and typed answers. Every
// parameter is checked here before a query runs, and reaches the database only as a
// bound parameter. docs/dashboard.md defines each answer's rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "journal/entry.h"

namespace orv::journal::dashboard {

// Every time is UTC, to the millisecond.
using TimePoint = std::chrono::sys_time<std::chrono::milliseconds>;

// "2026-12-16", "2026-12-16T06:00", "2026-12-16T06:00:00", "...:00.250", each with or
// without a final "Z"; nothing for any other text (no offsets: UTC only).
std::optional<TimePoint> ParseUtc(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS.mmmZ", as the journal stores times.
std::string FormatUtc(TimePoint time);

// Limits of a question, so that no answer grows without bound.
inline constexpr std::size_t kMaxStationBytes = 255;
inline constexpr std::size_t kMaxInstanceBytes = 1024;
inline constexpr std::chrono::days kMaxSpan{400};
inline constexpr int kMaxLimit = 1000;
inline constexpr int kMaxHistoryEntries = 10000;

// Why an answer could not be given.
enum class FailureKind {
    BadParameter,  // a question's parameter is out of its rules (never sent to a database)
    Unreachable,   // the server or file could not be reached or opened
    Refused,       // the server refused the login or the read (permissions)
    OldSchema,     // the table is older than this version reads; a push migrates it
    QueryFailed,   // anything else the database reported
};
struct Failure {
    FailureKind kind = FailureKind::QueryFailed;
    std::string message;  // for the page and the log; never holds a password
};
std::string_view FailureKindText(FailureKind kind);  // "bad parameter", "unreachable", ...

// An answer or why there is none.
template <class T>
using Answer = std::variant<T, Failure>;

// Which entries a question looks at: one station (by its host name) or the whole
// line, and the period [from, to). Made only by MakeFilter, so always valid.
class Filter {
public:
    const std::optional<std::string>& Station() const { return station; }
    TimePoint From() const { return from; }
    TimePoint To() const { return to; }

private:
    Filter() = default;
    friend Answer<Filter> MakeFilter(std::optional<std::string> station, TimePoint from, TimePoint to);
    std::optional<std::string> station;
    TimePoint from{};
    TimePoint to{};
};
// A station name is 1..kMaxStationBytes bytes of valid UTF-8 without control
// characters: nothing when it is, else the BadParameter failure.
std::optional<Failure> CheckStation(std::string_view station);

// The station, when given, is 1..kMaxStationBytes bytes of valid UTF-8 without
// control characters; from is before to, at most kMaxSpan apart.
Answer<Filter> MakeFilter(std::optional<std::string> station, TimePoint from, TimePoint to);

// How the period is cut: by UTC hour, by shift (the settings' shift starts), by UTC day.
enum class Bucket { Hour, Shift, Day };
// For the line as a whole (YieldBucket::station empty), or one row set per station.
enum class Grouping { Line, PerStation };

// Units tested in one bucket: the unit is its instance identifier; its attempts are its
// "station unit" entries, and every entry of an operation run outside a station job.
struct YieldBucket {
    std::string station;     // empty for the line
    TimePoint bucketStart;   // the hour's, shift's or day's start
    std::uint64_t passed = 0;       // units whose last attempt in the bucket passed
    std::uint64_t failed = 0;       // units whose last attempt in the bucket did not
    std::uint64_t firstPassed = 0;  // units whose first attempt in the bucket passed
    std::uint64_t Tested() const { return passed + failed; }
    // firstPassed / tested; absent when no unit was tested.
    std::optional<double> FirstPassYield() const {
        if (Tested() == 0) return std::nullopt;
        return static_cast<double>(firstPassed) / static_cast<double>(Tested());
    }
};

// Failed operation entries (never a "station unit" entry) counted by what failed,
// the most frequent first.
struct FailureCount {
    std::string operation;
    std::optional<std::uint64_t> step;  // the step's index in its station job, if any
    std::string message;
    std::uint64_t count = 0;
};

// A firmware and how many units carry it now (their newest successful flash).
struct FirmwareInField {
    std::string fileName;
    std::string sha256;
    std::string header;
    std::uint64_t units = 0;
};

// The firmware one unit carries: its newest successful flash.
struct UnitFirmware {
    std::string instance;
    std::string station;  // where it was flashed
    TimePoint flashedAt;
    FirmwareFacts firmware;
};

// One entry with its position in the source: the local row number of a SQLite
// journal, the server's row number in PostgreSQL. Increasing in the order entries
// became visible, so "after seq" never skips one.
struct DashboardEntry {
    std::int64_t seq = 0;
    Entry entry;
};

// Every entry of one unit, oldest first (the first kMaxHistoryEntries; truncated when
// there are more), and the firmware it carries.
struct UnitHistory {
    std::string instance;
    std::vector<DashboardEntry> entries;
    std::optional<UnitFirmware> firmware;
    bool truncated = false;
};

// The newest entries with seq above after, at most limit of them (when more are new,
// the older ones are left out), oldest first; next is the seq to ask after next time
// (after itself when nothing is new).
struct NewestEntries {
    std::vector<DashboardEntry> entries;
    std::int64_t next = 0;
};

// A unit's instance identifier, 1..kMaxInstanceBytes bytes; a limit 1..kMaxLimit;
// a seq at least 0. Checked by each method (BadParameter). Several threads may call
// one source; it answers them one at a time.
class DashboardSource {
public:
    virtual ~DashboardSource() = default;

    // Units passed and failed, and first-pass yield, per bucket in the filter's period.
    virtual Answer<std::vector<YieldBucket>> Yield(const Filter& filter, Bucket bucket, Grouping grouping) = 0;
    // The limit most frequent failures in the period.
    virtual Answer<std::vector<FailureCount>> TopFailures(const Filter& filter, int limit) = 0;
    // Firmware in the field: units by the firmware they carry now, most units first;
    // units last flashed on the station, when given.
    virtual Answer<std::vector<FirmwareInField>> FirmwareInTheField(const std::optional<std::string>& station) = 0;
    // Units flashed in the period with the firmware they carry, newest flash first.
    virtual Answer<std::vector<UnitFirmware>> UnitsFirmware(const Filter& filter, int limit) = 0;
    // One unit's whole history.
    virtual Answer<UnitHistory> History(const std::string& instance) = 0;
    // The live list: the newest entries after seq after (0: the newest of all).
    virtual Answer<NewestEntries> Newest(std::int64_t after, int limit) = 0;
    // The stations that journalled anything, by name.
    virtual Answer<std::vector<std::string>> Stations() = 0;
};

// Shift starts as minutes after 00:00 UTC, ascending; each shift runs to the next
// start (the last to the first, next day).
struct Shifts {
    std::vector<int> starts{6 * 60, 14 * 60, 22 * 60};
};
// "06:00,14:00,22:00": HH:MM, ascending, no repeats, 1..24 of them.
std::optional<Shifts> ParseShifts(std::string_view text, std::string& problem);
// The start of the shift, UTC day or hour holding time.
TimePoint BucketStart(TimePoint time, Bucket bucket, const Shifts& shifts);

// Where the dashboard reads: exactly one of a libpq connection string (a read-only
// role, docs/dashboard.md) or a station's SQLite journal file.
struct PostgresSource {
    std::string connection;  // may hold a password: never shown
};
struct SqliteSource {
    std::string path;
};
struct DashboardSettings {
    std::variant<std::monostate, PostgresSource, SqliteSource> source;
    Shifts shifts;
    std::string listen;  // "ADDR:PORT" as written; empty when not set (checked by the server)
    std::string token;   // the web page's access token; empty when not set (checked by the server)
};

inline constexpr const char* kDashboardSettingsFile = "/etc/orvane/dashboard.conf";

// The settings file: "KEY = VALUE" lines, blank lines and '#' comments; keys postgres,
// sqlite (one of them), shifts, listen, token. Nothing with problem ("line N: ...") when
// malformed.
std::optional<DashboardSettings> ParseDashboardSettings(std::string_view text, std::string& problem);
// Only a regular file (no symbolic link, no FIFO) of at most 64 KiB is read.
std::optional<DashboardSettings> ReadDashboardSettings(const std::string& file, std::string& problem);

// Opens the settings' source. PostgreSQL: every session is read-only
// (default_transaction_read_only = on) and the table's schema version is checked.
// SQLite: the file is opened read-only, never created or migrated.
Answer<std::unique_ptr<DashboardSource>> OpenDashboardSource(const DashboardSettings& settings);

}  // namespace orv::journal::dashboard
