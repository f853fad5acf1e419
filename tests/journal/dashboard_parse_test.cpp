// The dashboard's own texts: UTC times, shift starts, bucket starts, filters and the
// settings file.
#include <gtest/gtest.h>

#include <fstream>

#include "journal/dashboard/dashboard_source.h"
#include "journal/dashboard/journal_dashboard.h"
#include "tests/journal/temp_folder.h"

namespace orv::journal::dashboard {
namespace {

// Parses a time that the test expects to be valid. value() throws std::bad_optional_access on a
// refused text, so a mistyped case fails loudly instead of comparing against an empty time.
TimePoint At(const char* text) { return ParseUtc(text).value(); }

// Accepted forms are a bare date (midnight), T or a space before the time, optional seconds,
// optional three-digit milliseconds and an optional trailing Z. Refused forms are a leap day in a
// non-leap year, hour 24, minute 60, any offset but Z, a two-digit fraction without Z, a one-digit
// day, other date orders, empty text and trailing junk.
TEST(DashboardTimes, ParseUtcTakesUtcTimesOnly) {
    const struct {
        const char* text;
        // Both sides of the comparison map a refusal to the word "refused". An unexpected
        // acceptance or refusal then shows up as two different strings, with the input named in
        // the message.
        const char* expected;  // FormatUtc of the answer; nullptr: refused
    } cases[] = {
        {"2026-12-16", "2026-12-16T00:00:00.000Z"},
        {"2026-12-16T06:30", "2026-12-16T06:30:00.000Z"},
        {"2026-12-16 06:30:05Z", "2026-12-16T06:30:05.000Z"},
        {"2026-12-16T06:30:05.250Z", "2026-12-16T06:30:05.250Z"},
        {"2024-02-29", "2024-02-29T00:00:00.000Z"},
        {"2026-02-29", nullptr},
        {"2026-12-16T24:00", nullptr},
        {"2026-12-16T06:60", nullptr},
        {"2026-12-16T06:30:05+01:00", nullptr},
        {"2026-12-16T06:30:05.25", nullptr},
        {"2026-12-1", nullptr},
        {"16.12.2026", nullptr},
        {"", nullptr},
        {"2026-12-16' OR 1=1", nullptr},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseUtc(c.text);
        // Comparing formatted text rather than time points also checks that FormatUtc gives the
        // canonical form, with milliseconds and Z, for each accepted input.
        EXPECT_EQ(parsed ? FormatUtc(*parsed) : "refused", c.expected ? c.expected : "refused") << c.text;
    }
}

// Shift starts come out as minutes after midnight, in order: 06:00 is 6*60 = 360, 14:00 is 840 and
// 22:00 is 1320. Starts must be strictly ascending, with two-digit hours, below 24:00 and with no
// trailing comma. Spaces after a comma are allowed.
TEST(DashboardTimes, ShiftsParseAsAscendingStarts) {
    const struct {
        const char* text;
        // An empty list marks a refusal here. Every accepted case has at least one start, so an
        // empty list cannot be mistaken for a real answer.
        std::vector<int> starts;  // empty: refused
    } cases[] = {
        {"06:00,14:00,22:00", {360, 840, 1320}},
        {"07:30, 19:30", {450, 1170}},
        {"00:00", {0}},
        {"14:00,06:00", {}},
        {"06:00,06:00", {}},
        {"6:00", {}},
        {"06:00,", {}},
        {"24:00", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto shifts = ParseShifts(c.text, problem);
        EXPECT_EQ(shifts ? shifts->starts : std::vector<int>{}, c.starts) << c.text;
        // problem is filled exactly when parsing fails, so either the optional or the message can
        // be tested.
        EXPECT_EQ(shifts.has_value(), problem.empty()) << c.text << ": " << problem;
    }
}

// Hour buckets cut to the hour and day buckets to midnight. Shift buckets cut to the latest start
// at or before the time. At 05:59 that is the previous day's 22:00, and the 22:00 shift runs to
// the next day's 06:00, also across a year end.
TEST(DashboardTimes, BucketsStartAndFollowInUtc) {
    const Shifts shifts;  // 06:00, 14:00, 22:00
    const struct {
        Bucket bucket;
        const char* time;
        const char* start;
        const char* next;
    } cases[] = {
        {Bucket::Hour, "2026-12-16T06:59:59.999", "2026-12-16T06:00", "2026-12-16T07:00"},
        {Bucket::Day, "2026-12-16T23:30", "2026-12-16", "2026-12-17"},
        {Bucket::Shift, "2026-12-16T06:00", "2026-12-16T06:00", "2026-12-16T14:00"},
        {Bucket::Shift, "2026-12-16T13:59", "2026-12-16T06:00", "2026-12-16T14:00"},
        {Bucket::Shift, "2026-12-16T23:00", "2026-12-16T22:00", "2026-12-17T06:00"},
        {Bucket::Shift, "2026-12-16T05:59", "2026-12-15T22:00", "2026-12-16T06:00"},
        {Bucket::Shift, "2027-01-01T01:00", "2026-12-31T22:00", "2027-01-01T06:00"},
    };
    for (const auto& c : cases) {
        const TimePoint start = BucketStart(At(c.time), c.bucket, shifts);
        EXPECT_EQ(FormatUtc(start), FormatUtc(At(c.start))) << c.time;
        // NextBucketStart is fed the computed start, not the original time. Each row therefore
        // checks the start and also the step from that start to the following boundary.
        EXPECT_EQ(FormatUtc(NextBucketStart(start, c.bucket, shifts)), FormatUtc(At(c.next))) << c.time;
    }
}

// A missing station means every station. A given name must be non-empty, at most kMaxStationBytes
// long, valid UTF-8 and without a newline, while quotes and SQL text pass as plain data. The
// period must run forward and be non-empty, and a span of nearly two years is refused.
TEST(DashboardFilter, StationAndPeriodAreChecked) {
    const struct {
        std::optional<std::string> station;
        const char* from;
        const char* to;
        bool valid;
    } cases[] = {
        {std::nullopt, "2026-12-16", "2026-12-17", true},
        {"line-1 ünïcode", "2026-12-16", "2026-12-17", true},
        {"' OR 1=1 --", "2026-12-16", "2026-12-17", true},  // only data
        {"", "2026-12-16", "2026-12-17", false},
        {std::string(kMaxStationBytes + 1, 's'), "2026-12-16", "2026-12-17", false},
        {"bad\xff", "2026-12-16", "2026-12-17", false},
        {"line\n1", "2026-12-16", "2026-12-17", false},
        {std::nullopt, "2026-12-17", "2026-12-17", false},
        {std::nullopt, "2026-12-17", "2026-12-16", false},
        {std::nullopt, "2025-01-01", "2026-12-17", false},
    };
    for (const auto& c : cases) {
        const auto filter = MakeFilter(c.station, At(c.from), At(c.to));
        EXPECT_EQ(std::holds_alternative<Filter>(filter), c.valid) << c.station.value_or("(line)") << " " << c.from;
        if (const auto* failure = std::get_if<Failure>(&filter)) {
            // Each refusal in this table must carry the BadParameter kind.
            EXPECT_EQ(failure->kind, FailureKind::BadParameter);
        }
    }
}

// The settings file holds KEY = VALUE lines and # comments. postgres or sqlite picks the source,
// shifts replaces the default starts (07:00 is 420, 19:00 is 1140) and listen is kept as text.
// Errors name the line, counting from 1.
TEST(DashboardSettingsFile, KeysValuesAndMistakes) {
    std::string problem;
    const auto postgres = ParseDashboardSettings(
        "# the line\npostgres = host=db user=dash password=Sesame\nshifts = 07:00,19:00\nlisten = 0.0.0.0:8080\n",
        problem);
    ASSERT_TRUE(postgres) << problem;
    EXPECT_EQ(std::get<PostgresSource>(postgres->source).connection, "host=db user=dash password=Sesame");
    EXPECT_EQ(postgres->shifts.starts, (std::vector<int>{420, 1140}));
    EXPECT_EQ(postgres->listen, "0.0.0.0:8080");
    // With only sqlite set, the shifts stay at the default starts.
    const auto sqlite = ParseDashboardSettings("sqlite = /var/lib/orvane/journal.sqlite\n", problem);
    ASSERT_TRUE(sqlite) << problem;
    EXPECT_EQ(std::get<SqliteSource>(sqlite->source).path, "/var/lib/orvane/journal.sqlite");
    EXPECT_EQ(sqlite->shifts.starts, Shifts{}.starts);

    const struct {
        const char* text;
        const char* problem;
    } mistakes[] = {
        {"postgres = a\nsqlite = b\n", "line 2: only one of postgres and sqlite may be set"},
        {"sqlite =\n", "line 1: sqlite needs a value"},
        {"shifts = 22:00,06:00\n", "line 1: shift starts must be in ascending order, without repeats"},
        {"port = 8080\n", "line 1: unknown setting \"port\""},
        {"host=db password=Sesame\n", "line 1: unknown setting \"host\""},
        {"just words\n", "line 1: expected KEY = VALUE"},
    };
    for (const auto& m : mistakes) {
        problem.clear();
        EXPECT_FALSE(ParseDashboardSettings(m.text, problem)) << m.text;
        EXPECT_EQ(problem, m.problem);
        // No problem text may repeat the password, not even when a bare connection string is read
        // as an unknown key.
        EXPECT_EQ(problem.find("Sesame"), std::string::npos);
    }
}

// Only a regular file is read. A symbolic link to a valid file, a missing path and a directory are
// all refused, and a parse error names the file before the line.
TEST(DashboardSettingsFile, OnlyARegularFileIsRead) {
    TempFolder folder;
    const auto file = folder.path / "dashboard.conf";
    std::ofstream(file) << "sqlite = /tmp/j.sqlite\n";
    std::string problem;
    EXPECT_TRUE(ReadDashboardSettings(file.string(), problem)) << problem;
    std::filesystem::create_symlink(file, folder.path / "link.conf");
    // problem is not cleared between calls, and the checks only look for substrings.
    EXPECT_FALSE(ReadDashboardSettings((folder.path / "link.conf").string(), problem));
    EXPECT_NE(problem.find("symbolic link"), std::string::npos) << problem;
    EXPECT_FALSE(ReadDashboardSettings((folder.path / "none.conf").string(), problem));
    EXPECT_FALSE(ReadDashboardSettings(folder.path.string(), problem));
    std::ofstream(folder.path / "bad.conf") << "port = 1\n";
    EXPECT_FALSE(ReadDashboardSettings((folder.path / "bad.conf").string(), problem));
    EXPECT_NE(problem.find("bad.conf line 1"), std::string::npos) << problem;
}

}  // namespace
}  // namespace orv::journal::dashboard
