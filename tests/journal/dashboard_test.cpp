// The dashboard's answers from both sources over the same hand-made line
// (dashboard_fixture): a station's SQLite journal read directly, and the same journal
// pushed to a real PostgreSQL server. Every expected figure is counted by hand.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <tuple>

#include "journal/dashboard/dashboard_source.h"
#include "journal/dashboard/postgres_connection.h"
#include "journal/dashboard/sqlite_connection.h"
#include "journal/journal_store.h"
#include "journal/postgres_push.h"
#include "journal/text_escape.h"
#include "tests/journal/dashboard_fixture.h"
#include "tests/support/postgres_server.h"
#include "tests/journal/temp_folder.h"

namespace orv::journal::dashboard {

// Figures compare whole; a failing expectation prints them.
bool operator==(const YieldBucket& a, const YieldBucket& b) {
    return std::tie(a.station, a.bucketStart, a.passed, a.failed, a.firstPassed) ==
           std::tie(b.station, b.bucketStart, b.passed, b.failed, b.firstPassed);
}
// gtest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// YieldBucket and not move into the unnamed namespace below. The bucket start goes through
// FormatUtc so a mismatch shows readable UTC text.
void PrintTo(const YieldBucket& b, std::ostream* out) {
    *out << "{" << b.station << " " << FormatUtc(b.bucketStart) << " passed " << b.passed << " failed " << b.failed
         << " first " << b.firstPassed << "}";
}
bool operator==(const FailureCount& a, const FailureCount& b) {
    return std::tie(a.operation, a.step, a.message, a.count) == std::tie(b.operation, b.step, b.message, b.count);
}
void PrintTo(const FailureCount& f, std::ostream* out) {
    *out << "{" << f.operation << " step " << (f.step ? std::to_string(*f.step) : "-") << " '" << f.message << "' "
         << f.count << "}";
}
bool operator==(const FirmwareInField& a, const FirmwareInField& b) {
    return std::tie(a.fileName, a.sha256, a.header, a.units) == std::tie(b.fileName, b.sha256, b.header, b.units);
}
void PrintTo(const FirmwareInField& f, std::ostream* out) {
    *out << "{" << f.fileName << " " << f.sha256.substr(0, 4) << " " << f.header << " units " << f.units << "}";
}

namespace {

namespace fx = dashboard_fixture;

// Each TEST_P below runs once per value: once against the SQLite file and once against the server.
enum class Kind { Sqlite, Postgres };

// Both parameter values share these. SetUpTestSuite creates them and TearDownTestSuite deletes
// them, so anything one run appends to the journal file is still there for the other run.
test::PostgresServer* server = nullptr;
TempFolder* folder = nullptr;

std::filesystem::path JournalFile() { return folder->path / "station.sqlite"; }

// value() is taken unchecked, so every literal passed here must be UTC text ParseUtc accepts, such
// as "2026-12-16" or "2026-12-16T06:00".
TimePoint At(const char* text) { return ParseUtc(text).value(); }

// Unwraps an Answer for EXPECT_EQ. A Failure is recorded as a non-fatal failure with its kind and
// message, and the expectation then compares against a static default T, so one broken query
// doesn't end the test. The result refers into the answer, so callers use it within one full
// expression or copy it with auto. Binding it to a reference beyond that expression would dangle.
template <class T>
const T& Ok(const Answer<T>& answer) {
    if (const auto* failure = std::get_if<Failure>(&answer))
        ADD_FAILURE() << FailureKindText(failure->kind) << ": " << failure->message;
    static const T none{};
    return std::holds_alternative<T>(answer) ? std::get<T>(answer) : none;
}

template <class T>
FailureKind KindOf(const Answer<T>& answer) {
    const auto* failure = std::get_if<Failure>(&answer);
    // When the answer holds a value and not a Failure, FailureKind(-1) is returned in place of a
    // kind.
    return failure ? failure->kind : FailureKind(-1);
}

// Spans 2026-12-16 from midnight to the next midnight. std::get throws if MakeFilter refuses the
// station, so every station passed here, the hostile ones included, must be accepted as a filter.
Filter Day(std::optional<std::string> station = std::nullopt) {
    return std::get<Filter>(MakeFilter(std::move(station), At("2026-12-16"), At("2026-12-17")));
}

class Dashboard : public ::testing::TestWithParam<Kind> {
protected:
    // Runs once for the whole suite, which both parameter values share. The fixture entries go
    // into one SQLite journal. They are pushed to the server only when it is available, because
    // otherwise the Postgres tests skip in SetUp.
    static void SetUpTestSuite() {
        folder = new TempFolder;
        server = new test::PostgresServer;
        // The store is local, so it goes out of scope before any test opens the same file through
        // a dashboard source.
        JournalStore store(JournalFile());
        const auto entries = fx::Entries();
        ASSERT_TRUE(store.AppendAll(entries)) << store.Problem();
        if (server->Unavailable().empty()) {
            const PushReport pushed = PushJournal(store, server->Connection());
            ASSERT_TRUE(pushed.ok) << pushed.problem;
        }
    }
    // The server is deleted before the folder, the reverse of the order they were created in.
    static void TearDownTestSuite() {
        delete server;
        delete folder;
    }
    void SetUp() override {
        // Skipping here keeps the body from running against a server that never started.
        if (GetParam() == Kind::Postgres && !server->Unavailable().empty()) GTEST_SKIP() << server->Unavailable();
        auto opened = OpenDashboardSource(Settings());
        // The streamed message is evaluated only when the assertion fails, so std::get<Failure> is
        // reached only when the variant holds a Failure. Index 0 is the unique_ptr alternative.
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<DashboardSource>>(opened))
            << std::get<Failure>(opened).message;
        source = std::move(std::get<0>(opened));
    }

    // extra is appended to the server's connection text and has no effect on the SQLite source; by
    // default it adds nothing.
    static DashboardSettings Settings(const std::string& extra = "") {
        DashboardSettings settings;
        if (GetParam() == Kind::Sqlite)
            settings.source = SqliteSource{JournalFile().string()};
        else
            settings.source = PostgresSource{server->Connection() + extra};
        return settings;
    }

    // Appends to the station's journal and, for the server, pushes it.
    static void Append(const Entry& entry) {
        // Opens a fresh store over the shared file. In the Postgres run the push carries
        // everything the file holds, including what the SQLite run appended before.
        JournalStore store(JournalFile());
        ASSERT_TRUE(store.Append(entry)) << store.Problem();
        if (GetParam() == Kind::Postgres) {
            ASSERT_TRUE(PushJournal(store, server->Connection()).ok);
        }
    }

    std::unique_ptr<DashboardSource> source;
};

// The generator turns each value into a readable suffix, so tests get names like
// Dashboard.StationsByName/Sqlite under the Sources prefix.
INSTANTIATE_TEST_SUITE_P(Sources, Dashboard, ::testing::Values(Kind::Sqlite, Kind::Postgres),
                         [](const auto& info) { return info.param == Kind::Sqlite ? "Sqlite" : "Postgres"; });

TEST_P(Dashboard, YieldPerBucketForTheLineAndPerStation) {
    struct Case {
        const char* name;
        Bucket bucket;
        Grouping grouping;
        const char* from;
        const char* to;
        std::optional<std::string> station;
        std::vector<YieldBucket> expected;
    };
    const auto b = [](const char* station, const char* start, std::uint64_t passed, std::uint64_t failed,
                      std::uint64_t first) { return YieldBucket{station, At(start), passed, failed, first}; };
    // Hour buckets add up to the shift buckets: 06:00, 07:00, 08:00 and 13:00 give passed
    // 2+1+0+1=4, failed 1 and first 1+0+0+1=2, which is the 06:00 shift's 4/1/2. Shifts don't add
    // up to the day: their sum is 5/2/3 against the day's 4/2/2, because the day case judges each
    // unit by its attempts over the whole day.
    const Case cases[] = {
        {"shifts of the line", Bucket::Shift, Grouping::Line, "2026-12-16", "2026-12-17", std::nullopt,
         {b("", "2026-12-16T06:00", 4, 1, 2), b("", "2026-12-16T14:00", 1, 0, 1), b("", "2026-12-16T22:00", 0, 1, 0)}},
        {"shifts per station", Bucket::Shift, Grouping::PerStation, "2026-12-16", "2026-12-17", std::nullopt,
         {b("s1", "2026-12-16T06:00", 2, 0, 1), b("s2", "2026-12-16T06:00", 2, 1, 1),
          b("s2", "2026-12-16T14:00", 1, 0, 1), b("s1", "2026-12-16T22:00", 0, 1, 0)}},
        {"hours", Bucket::Hour, Grouping::Line, "2026-12-16", "2026-12-17", std::nullopt,
         {b("", "2026-12-16T06:00", 2, 0, 1), b("", "2026-12-16T07:00", 1, 0, 0), b("", "2026-12-16T08:00", 0, 1, 0),
          b("", "2026-12-16T13:00", 1, 0, 1), b("", "2026-12-16T14:00", 1, 0, 1),
          b("", "2026-12-16T22:00", 0, 1, 0)}},
        {"a day: a unit's first and last attempt over the whole day", Bucket::Day, Grouping::Line, "2026-12-16",
         "2026-12-17", std::nullopt, {b("", "2026-12-16", 4, 2, 2)}},
        {"one station", Bucket::Day, Grouping::Line, "2026-12-16", "2026-12-17", "s1", {b("", "2026-12-16", 2, 1, 1)}},
        {"a period starting inside a shift leaves out what came before", Bucket::Shift, Grouping::Line,
         "2026-12-16T06:15", "2026-12-16T23:00", std::nullopt,
         {b("", "2026-12-16T06:00", 3, 1, 1), b("", "2026-12-16T14:00", 1, 0, 1), b("", "2026-12-16T22:00", 0, 1, 0)}},
        {"a quiet day", Bucket::Hour, Grouping::Line, "2026-12-18", "2026-12-19", std::nullopt, {}},
    };
    // EXPECT_EQ compares whole vectors, so order counts. Per-station rows come by bucket start,
    // then station, and s1 plus s2 at 06:00 give the line's 4/1/2. Starting at 06:15 drops one
    // passed first attempt from the 06:00 shift (4/1/2 becomes 3/1/1), while the bucket keeps its
    // 06:00 start. The quiet day expects an empty list, not a bucket of zeros.
    for (const Case& c : cases) {
        const auto filter = std::get<Filter>(MakeFilter(c.station, At(c.from), At(c.to)));
        EXPECT_EQ(Ok(source->Yield(filter, c.bucket, c.grouping)), c.expected) << c.name;
    }
    // auto copies the vector, so it outlives the temporary Answer.
    const auto day = Ok(source->Yield(Day(), Bucket::Day, Grouping::Line));
    ASSERT_EQ(day.size(), 1u);
    // 2.0/6.0 is the day bucket's firstPassed 2 over passed 4 plus failed 2.
    EXPECT_DOUBLE_EQ(day[0].FirstPassYield().value(), 2.0 / 6.0);
}

TEST_P(Dashboard, TopFailuresCountEachFailedOperationNeverTheUnitsEntry) {
    // Rows come by count, highest first. The limit-1 check keeps only the record-read row, so the
    // order is part of what is tested. The hostile message counts as its own row, separate from
    // "record refused".
    const std::vector<FailureCount> day = {
        {"record read", std::nullopt, "record refused", 2},
        {"enter-download", 0, "no reply", 1},
        {"flash", 1, "no reply", 1},
        {"record read", std::nullopt, fx::kHostileMessage, 1},
    };
    EXPECT_EQ(Ok(source->TopFailures(Day(), 10)), day);
    EXPECT_EQ(Ok(source->TopFailures(Day(), 1)), std::vector<FailureCount>(day.begin(), day.begin() + 1));
    // Station s1's failures are only its two "no reply" operations.
    EXPECT_EQ(Ok(source->TopFailures(Day("s1"), 10)),
              (std::vector<FailureCount>{{"enter-download", 0, "no reply", 1}, {"flash", 1, "no reply", 1}}));
}

TEST_P(Dashboard, FirmwareInTheFieldIsEachUnitsNewestSuccessfulFlash) {
    const std::string nameA = EscapeBytes(fx::kFirmwareA);  // as the journal stores it
    // Across the line, firmware B runs on 2 units, one at s1 and one at s2, and comes before A's
    // single unit. An unknown station such as s9 gives an empty list rather than a failure.
    EXPECT_EQ(Ok(source->FirmwareInTheField(std::nullopt)),
              (std::vector<FirmwareInField>{{fx::kFirmwareB, fx::ShaB(), "version=2", 2},
                                            {nameA, fx::ShaA(), "version=1; <b>", 1}}));
    EXPECT_EQ(Ok(source->FirmwareInTheField("s1")),
              (std::vector<FirmwareInField>{{nameA, fx::ShaA(), "version=1; <b>", 1},
                                            {fx::kFirmwareB, fx::ShaB(), "version=2", 1}}));
    EXPECT_EQ(Ok(source->FirmwareInTheField("s2")),
              (std::vector<FirmwareInField>{{fx::kFirmwareB, fx::ShaB(), "version=2", 1}}));
    EXPECT_TRUE(Ok(source->FirmwareInTheField("s9")).empty());

    // Units flashed during the day come newest flash first: U4 at 14:01 at s2, then U2, then U1
    // with the escaped name of firmware A. The limit cuts the list, and at s1 only U2 and U1
    // remain. The 14:01 flash is the day's latest, so a period starting at 15:00 holds none.
    const auto units = Ok(source->UnitsFirmware(Day(), 10));
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0].instance, "U4");
    EXPECT_EQ(units[0].station, "s2");
    EXPECT_EQ(units[0].flashedAt, At("2026-12-16T14:01"));
    EXPECT_EQ(units[0].firmware.fileName, fx::kFirmwareB);
    EXPECT_EQ(units[0].firmware.size, 200u);
    EXPECT_EQ(units[1].instance, "U2");
    EXPECT_EQ(units[2].instance, "U1");
    EXPECT_EQ(units[2].firmware.fileName, nameA);
    EXPECT_EQ(units[2].firmware.sha256, fx::ShaA());
    EXPECT_EQ(Ok(source->UnitsFirmware(Day(), 2)).size(), 2u);
    const auto atS1 = Ok(source->UnitsFirmware(Day("s1"), 10));
    ASSERT_EQ(atS1.size(), 2u);
    EXPECT_EQ(atS1[0].instance, "U2");
    const auto night = std::get<Filter>(MakeFilter(std::nullopt, At("2026-12-16T15:00"), At("2026-12-17")));
    EXPECT_TRUE(Ok(source->UnitsFirmware(night, 10)).empty());
}

TEST_P(Dashboard, HistoryOfOneUnitWithItsFirmware) {
    // Entries come oldest first, from 06:20 to the unit's StationUnit entry. The firmware is the
    // flash at 06:30:01 with hash B.
    const auto u2 = Ok(source->History("U2"));
    ASSERT_EQ(u2.entries.size(), 6u);
    EXPECT_EQ(u2.entries.front().entry.timeUtc, "2026-12-16T06:20:00.000Z");
    EXPECT_EQ(u2.entries.back().entry.operation, operation::StationUnit);
    EXPECT_EQ(u2.entries[1].entry.stationJob->step, 1u);
    EXPECT_FALSE(u2.truncated);
    ASSERT_TRUE(u2.firmware);
    EXPECT_EQ(u2.firmware->flashedAt, At("2026-12-16T06:30:01"));
    EXPECT_EQ(u2.firmware->firmware.sha256, fx::ShaB());

    const auto u4 = Ok(source->History("U4"));
    EXPECT_EQ(u4.entries.size(), 3u);
    EXPECT_EQ(u4.firmware->firmware.fileName, fx::kFirmwareB);
    EXPECT_FALSE(Ok(source->History("U3")).firmware);
    // The hostile text comes back as it was journalled.
    EXPECT_EQ(Ok(source->History("U6")).entries.at(0).entry.message, fx::kHostileMessage);
    // An unknown unit gives an empty history, not a failure, since Ok would record a failure.
    EXPECT_TRUE(Ok(source->History("nobody")).entries.empty());
}

TEST_P(Dashboard, NewestEntriesThenOnlyWhatCameAfter) {
    // After cursor 0 with the largest limit, every entry comes back in ascending seq. GE rather
    // than EQ leaves room for entries that another run appended to the shared journal.
    const auto all = Ok(source->Newest(0, kMaxLimit));
    const auto entries = fx::Entries();
    ASSERT_GE(all.entries.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(all.entries[i].entry.id, entries[i].id);
    for (std::size_t i = 1; i < all.entries.size(); ++i) EXPECT_LT(all.entries[i - 1].seq, all.entries[i].seq);
    EXPECT_EQ(all.next, all.entries.back().seq);

    // A limit keeps the newest three, still in ascending order, so the first is the third from the
    // end of all. next stays the last seq.
    const auto three = Ok(source->Newest(0, 3));
    ASSERT_EQ(three.entries.size(), 3u);
    EXPECT_EQ(three.entries[0].entry.id, all.entries[all.entries.size() - 3].entry.id);
    EXPECT_EQ(three.next, all.next);
    // Asking past the end gives nothing and leaves the cursor where it was.
    const auto nothing = Ok(source->Newest(all.next, 10));
    EXPECT_TRUE(nothing.entries.empty());
    EXPECT_EQ(nothing.next, all.next);

    Entry late = entries.front();
    // Each run gets its own id, because the Postgres run's push also carries the entry the SQLite
    // run appended to the shared file. The date lies outside Day(), and the job and firmware are
    // cleared, so this is a plain Connect entry.
    late.id = GetParam() == Kind::Sqlite ? "late-sqlite" : "late-postgres";
    late.timeUtc = "2026-12-20T10:00:00.000Z";
    late.instanceId = "U9";
    late.stationJob.reset();
    late.firmware.reset();
    late.operation = operation::Connect;
    Append(late);
    // (The server also gets what the station journalled in the SQLite run.)
    const auto after = Ok(source->Newest(all.next, 10));
    ASSERT_FALSE(after.entries.empty());
    EXPECT_EQ(after.entries.back().entry.id, late.id);
    EXPECT_GT(after.entries.front().seq, all.next);
    EXPECT_EQ(after.next, after.entries.back().seq);
}

TEST_P(Dashboard, StationsByName) {
    // Distinct station names in name order.
    EXPECT_EQ(Ok(source->Stations()), (std::vector<std::string>{"s1", "s2"}));
}

TEST_P(Dashboard, HostileParametersAreOnlyData) {
    // Quotes, SQL text and LIKE wildcards must match no station; "%" used as a pattern would match
    // every station. The closing checks show the stations and U2's entries are all still there
    // after these calls.
    for (const char* station : {"s1' OR '1'='1", "s1\"; DROP TABLE entries; --", "%", "s1%"}) {
        EXPECT_TRUE(Ok(source->Yield(Day(station), Bucket::Day, Grouping::Line)).empty()) << station;
        EXPECT_TRUE(Ok(source->TopFailures(Day(station), 10)).empty()) << station;
        EXPECT_TRUE(Ok(source->FirmwareInTheField(station)).empty()) << station;
    }
    // "U2\\" is U2 followed by one backslash.
    for (const char* instance : {"U2' OR '1'='1", "U2\\", "'); DELETE FROM orvane_journal; --", "U%"})
        EXPECT_TRUE(Ok(source->History(instance)).entries.empty()) << instance;
    EXPECT_EQ(Ok(source->Stations()).size(), 2u);
    EXPECT_EQ(Ok(source->History("U2")).entries.size(), 6u);
}

TEST_P(Dashboard, ParametersOutOfTheirRulesAreRefusedBeforeAnyQuery) {
    // Limits run from 1 to kMaxLimit. 0 and kMaxLimit+1 are refused, and so is a negative
    // UnitsFirmware limit.
    EXPECT_EQ(KindOf(source->TopFailures(Day(), 0)), FailureKind::BadParameter);
    EXPECT_EQ(KindOf(source->TopFailures(Day(), kMaxLimit + 1)), FailureKind::BadParameter);
    EXPECT_EQ(KindOf(source->UnitsFirmware(Day(), -1)), FailureKind::BadParameter);
    // The Newest cursor may be 0 but not negative, and its limit may not be 0.
    EXPECT_EQ(KindOf(source->Newest(-1, 10)), FailureKind::BadParameter);
    EXPECT_EQ(KindOf(source->Newest(0, 0)), FailureKind::BadParameter);
    // An instance must be non-empty and at most kMaxInstanceBytes bytes long.
    EXPECT_EQ(KindOf(source->History("")), FailureKind::BadParameter);
    EXPECT_EQ(KindOf(source->History(std::string(kMaxInstanceBytes + 1, 'u'))), FailureKind::BadParameter);
    // A station containing a newline is refused, and so is an empty one; std::nullopt, not "", is
    // how a caller asks for every station.
    EXPECT_EQ(KindOf(source->FirmwareInTheField("line\n2")), FailureKind::BadParameter);
    EXPECT_EQ(KindOf(source->FirmwareInTheField("")), FailureKind::BadParameter);
}

}  // namespace
}  // namespace orv::journal::dashboard
