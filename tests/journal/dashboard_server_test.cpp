// The dashboard's sources at their edges: a PostgreSQL role that may only read, a
// session that cannot write, a role refused the read, a table older than the
// dashboard, the table's migration with the summaries it keeps, writers taking turns;
// and a station's SQLite file that is absent, older, or must stay untouched.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <thread>
#include <vector>

#include "journal/dashboard/dashboard_source.h"
#include "journal/dashboard/postgres_connection.h"
#include "journal/dashboard/sqlite_connection.h"
#include "journal/journal_store.h"
#include "journal/pg_handles.h"
#include "journal/postgres_push.h"
#include "journal/server_schema.h"
#include "journal/sqlite_db.h"
#include "tests/journal/dashboard_fixture.h"
#include "tests/support/postgres_suite.h"
#include "tests/journal/temp_folder.h"

namespace orv::journal::dashboard {
namespace {

namespace fx = dashboard_fixture;

// Gives the failure kind of an answer. A successful answer gives FailureKind(-1) instead, so it
// does not match the kinds these tests expect.
template <class T>
FailureKind KindOf(const Answer<T>& answer) {
    const auto* failure = std::get_if<Failure>(&answer);
    return failure ? failure->kind : FailureKind(-1);
}

// Builds settings whose source is the given PostgreSQL connection string, with shifts and listen
// left at their defaults.
DashboardSettings Postgres(const std::string& connection) {
    DashboardSettings settings;
    settings.source = PostgresSource{connection};
    return settings;
}

// Builds settings whose source is the given SQLite file, with the other settings left at their
// defaults.
DashboardSettings Sqlite(const std::filesystem::path& file) {
    DashboardSettings settings;
    settings.source = SqliteSource{file.string()};
    return settings;
}

// Runs on the server that PostgresSuite provides. Each test starts from an empty public schema and
// no orvane_dashboard role, so tables and grants cannot carry over from another test.
class DashboardServer : public test::PostgresSuite {
protected:
    void SetUp() override {
        PostgresSuite::SetUp();
        if (IsSkipped()) return;
        // CASCADE drops every table together with its grants, and USAGE goes back to PUBLIC so new
        // roles can see the schema. The role is dropped only after those objects are gone, because
        // PostgreSQL refuses to drop a role that still holds privileges.
        Exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public; GRANT USAGE ON SCHEMA public TO PUBLIC;"
             "DROP ROLE IF EXISTS orvane_dashboard");
    }

    // Runs sql as the server's owner; the first value of its answer, or its error.
    static std::string Exec(const std::string& sql, const std::string& extra = "") {
        // extra is appended to the owner's connection string. A later keyword such as user=
        // overrides the earlier one, which runs the statement as another role.
        PgConnection connection(PQconnectdb((server->Connection() + extra).c_str()));
        PgResult result(PQexec(connection.get(), sql.c_str()));
        const auto status = PQresultStatus(result.get());
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            return "error " + SqlState(result.get());
        // A statement that returns no rows, such as CREATE ROLE, answers with the empty string.
        return PQntuples(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : "";
    }

    // Writes the entries to a station journal in the test's folder and pushes that journal to the
    // server. A second call in the same test uses the same journal file.
    void Push(const std::vector<Entry>& entries) {
        JournalStore store(folder.path / "station.sqlite");
        ASSERT_TRUE(store.AppendAll(entries)) << store.Problem();
        const PushReport report = PushJournal(store, server->Connection());
        ASSERT_TRUE(report.ok) << report.problem;
    }

    TempFolder folder;
};

// The role of docs/dashboard.md: it reads every table the dashboard asks and writes none.
constexpr const char* kReadOnlyRole =
    "CREATE ROLE orvane_dashboard LOGIN;"
    "GRANT USAGE ON SCHEMA public TO orvane_dashboard;"
    "GRANT SELECT ON orvane_journal, orvane_schema, orvane_unit_firmware, orvane_firmware_units TO orvane_dashboard";

// The counts follow from the fixture's day: 2 stations, 4 top failures, 2 firmware names in the
// field, 3 units, 6 entries for U2 (two attempts of three entries each), a page of 5 newest
// entries and 2 stations listed.
TEST_F(DashboardServer, AReadOnlyRoleReadsEveryAnswerAndCannotWrite) {
    Push(fx::Entries());
    ASSERT_EQ(Exec(kReadOnlyRole), "");
    const std::string reader = " user=orvane_dashboard";
    auto opened = OpenDashboardSource(Postgres(server->Connection() + reader));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<DashboardSource>>(opened)) << std::get<Failure>(opened).message;
    DashboardSource& source = *std::get<0>(opened);
    const Filter day = std::get<Filter>(MakeFilter(std::nullopt, *ParseUtc("2026-12-16"), *ParseUtc("2026-12-17")));
    EXPECT_EQ(std::get<0>(source.Yield(day, Bucket::Day, Grouping::PerStation)).size(), 2u);
    EXPECT_EQ(std::get<0>(source.TopFailures(day, 5)).size(), 4u);
    EXPECT_EQ(std::get<0>(source.FirmwareInTheField(std::nullopt)).size(), 2u);
    EXPECT_EQ(std::get<0>(source.UnitsFirmware(day, 5)).size(), 3u);
    EXPECT_EQ(std::get<0>(source.History("U2")).entries.size(), 6u);
    EXPECT_EQ(std::get<0>(source.Newest(0, 5)).entries.size(), 5u);
    EXPECT_EQ(std::get<0>(source.Stations()).size(), 2u);

    // Each kind of write must fail for the reader: an insert, a delete, an update of a summary
    // table and a drop.
    for (const char* write : {"INSERT INTO orvane_journal(id) VALUES ('x')", "DELETE FROM orvane_journal",
                              "UPDATE orvane_firmware_units SET units = 0", "DROP TABLE orvane_schema"})
        EXPECT_EQ(Exec(write, reader).substr(0, 6), "error ") << write;
    // The count is run as the owner and still equals the fixture's size, which shows the refused
    // writes changed no row.
    EXPECT_EQ(Exec("SELECT count(*) FROM orvane_journal"), std::to_string(fx::Entries().size()));
}

// The connection's session is read-only. The owner, who could otherwise delete, gets a read-only
// error, and every row stays.
TEST_F(DashboardServer, TheSessionIsReadOnlyEvenForTheTablesOwner) {
    Push(fx::Entries());
    auto opened = PostgresConnection::Open(server->Connection());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PostgresConnection>>(opened));
    const auto written = std::get<0>(opened)->Run("DELETE FROM orvane_journal RETURNING id", {});
    ASSERT_TRUE(std::holds_alternative<Failure>(written));
    EXPECT_NE(std::get<Failure>(written).message.find("read-only"), std::string::npos)
        << std::get<Failure>(written).message;
    EXPECT_EQ(Exec("SELECT count(*) FROM orvane_journal"), std::to_string(fx::Entries().size()));
}

// A role that may log in but holds no grants is reported as Refused. A host naming a missing
// socket directory is reported as Unreachable. Neither message may contain the password from the
// connection string.
TEST_F(DashboardServer, ARoleWithoutTheReadIsRefusedAndAPasswordNeverShows) {
    Push(fx::Entries());
    Exec("CREATE ROLE orvane_dashboard LOGIN");
    const auto opened = OpenDashboardSource(Postgres(server->Connection() + " user=orvane_dashboard password=Sesame"));
    EXPECT_EQ(KindOf(opened), FailureKind::Refused);
    const auto unreachable =
        OpenDashboardSource(Postgres("host=" + (folder.path / "none").string() + " user=u password=Sesame dbname=d"));
    EXPECT_EQ(KindOf(unreachable), FailureKind::Unreachable);
    for (const auto* answer : {&opened, &unreachable})
        EXPECT_EQ(std::get<Failure>(*answer).message.find("Sesame"), std::string::npos);
}

// Both an empty schema and a table without the numbered layout give OldSchema. The message points
// the user to a journal push, which migrates the table.
TEST_F(DashboardServer, ATableOlderThanTheDashboardAsksForAPush) {
    EXPECT_EQ(KindOf(OpenDashboardSource(Postgres(server->Connection()))), FailureKind::OldSchema);
    // A table an earlier version made, before its numbered layout.
    Exec("CREATE TABLE orvane_journal(id text PRIMARY KEY, time_utc timestamptz NOT NULL)");
    const auto old = OpenDashboardSource(Postgres(server->Connection()));
    ASSERT_EQ(KindOf(old), FailureKind::OldSchema);
    EXPECT_NE(std::get<Failure>(old).message.find("journal push"), std::string::npos);
}

// An older table's rows get their row numbers and are counted in the firmware
// summaries when a push migrates it (a flash under the name an older version pushed
// too); later flashes move a unit's count.
TEST_F(DashboardServer, MigrationNumbersOldRowsAndCountsTheirFirmware) {
    // Builds the table by hand, with no orvane_schema table, and puts one row in it. The push
    // below must then migrate a table that already holds data.
    Exec("CREATE TABLE orvane_journal(" + ColumnDeclarations(Dialect::Postgres) +
         ", pushed_at timestamptz NOT NULL DEFAULT now())");
    Exec("INSERT INTO orvane_journal(id, time_utc, program, version, station, operator, role, device_kind, "
         "vendor_product, instance, operation, firmware_name, firmware_size, firmware_sha256, firmware_header, "
         "result, message, duration_ms, bytes_moved) VALUES "
         "('old-1', '2026-12-01T10:00Z', 'orvane', '0.1', 's1', '', '', '', '', 'U7', 'download', 'o.rom', 1, "
         "'" + std::string(64, 'e') + "', 'v=0', 'success', '', 0, 0)");
    Push(fx::Entries());
    // After the push, orvane_schema records the version this build expects.
    EXPECT_EQ(Exec("SELECT max(version) FROM orvane_schema"), std::to_string(kServerSchemaVersion));
    EXPECT_EQ(Exec("SELECT count(*) FROM orvane_journal WHERE seq IS NULL"), "0");
    // The row that was already in the table is numbered first, ahead of the pushed fixture rows.
    EXPECT_EQ(Exec("SELECT seq FROM orvane_journal WHERE id = 'old-1'"), "1");
    const std::string counts = "SELECT string_agg(station || ':' || firmware_name || '=' || units, ',' "
                               "ORDER BY station, firmware_name) FROM orvane_firmware_units WHERE units > 0";
    // The expected counts: U7 has o.rom at s1; U1 has the first firmware at s1; U2, after its
    // failed and then passing attempts, has b.rom at s1; U4 ends on b.rom at s2 after its flash
    // outside the job. The invalid byte is stored as the escaped text \xFF.
    EXPECT_EQ(Exec(counts), "s1:a\\xFFb.rom=1,s1:b.rom=1,s1:o.rom=1,s2:b.rom=1");

    // U7 flashed again with b.rom; an older flash of U1 pushed late changes nothing.
    Entry again = fx::Entries().at(1);  // U1's flash of a
    again.id = "again";
    again.instanceId = "U7";
    again.stationJob.reset();
    again.firmware->fileName = fx::kFirmwareB;
    again.firmware->sha256 = fx::ShaB();
    again.firmware->header = "version=2";
    again.station = "s2";
    // Copies U1's flash with b.rom and dates it the day before, so it is older than U1's current
    // flash.
    Entry late = fx::Entries().at(1);
    late.id = "late";
    late.timeUtc = "2026-12-15T10:00:00.000Z";
    late.firmware->fileName = fx::kFirmwareB;
    Push({again, late});
    // U7 moves from o.rom at s1 to b.rom at s2, so s1:o.rom falls to zero and leaves the list
    // while s2:b.rom becomes 2. U1's late entry is older than its current flash, so U1 keeps its
    // firmware.
    EXPECT_EQ(Exec(counts), "s1:a\\xFFb.rom=1,s1:b.rom=1,s2:b.rom=2");
    EXPECT_EQ(Exec("SELECT firmware_name FROM orvane_unit_firmware WHERE unit = 'U1'"), "a\\xFFb.rom");
}

// Stations pushing at the same moment into a new table: one migrates it, the others
// wait for it and find nothing left to do.
TEST_F(DashboardServer, StationsMigratingAtOnceMigrateOnce) {
    // Four threads each migrate the empty schema at once. The jthreads join when the block closes,
    // so outcomes is read only after all of them finish.
    constexpr int kStations = 4;
    std::vector<SchemaOutcome> outcomes(kStations);
    {
        std::vector<std::jthread> stations;
        for (int n = 0; n < kStations; ++n)
            stations.emplace_back([&outcomes, n] {
                PgConnection connection(PQconnectdb(server->Connection().c_str()));
                // An empty notice processor keeps the server's notices during migration off
                // stderr.
                PQsetNoticeProcessor(connection.get(), [](void*, const char*) {}, nullptr);
                outcomes[n] = MigrateServerSchema(connection.get());
            });
    }
    int migrated = 0;
    for (const SchemaOutcome& outcome : outcomes) {
        EXPECT_TRUE(outcome.status == SchemaOutcome::Status::Migrated ||
                    outcome.status == SchemaOutcome::Status::Current)
            << outcome.problem;
        EXPECT_EQ(outcome.version, kServerSchemaVersion);
        migrated += outcome.status == SchemaOutcome::Status::Migrated;
    }
    // Exactly one thread migrates and the rest find the schema current. The table then holds a
    // single orvane_schema row at that version.
    EXPECT_EQ(migrated, 1);
    EXPECT_EQ(Exec("SELECT count(*) || ' ' || max(version) FROM orvane_schema"),
              "1 " + std::to_string(kServerSchemaVersion));
}

// A writer waits for another's transaction before its rows are numbered, so rows
// become visible in the order of their seq.
TEST_F(DashboardServer, WritersTakeTurnsSoSeqIsCommitOrder) {
    Push(fx::Entries());
    PgConnection first(PQconnectdb(server->Connection().c_str()));
    PgConnection second(PQconnectdb(server->Connection().c_str()));
    const std::string insert = "INSERT INTO orvane_journal(id, time_utc, program, version, station, operator, role, "
                               "device_kind, vendor_product, instance, operation, result, message, duration_ms, "
                               "bytes_moved) VALUES ('%', now(), '', '', 's1', '', '', '', '', 'U8', 'connect', "
                               "'success', '', 0, 0)";
    const auto with = [&](const char* id) {
        std::string sql = insert;
        sql.replace(sql.find('%'), 1, id);
        return sql;
    };
    // first leaves its insert inside an open transaction. With a 200ms lock_timeout, second's
    // insert must fail with 55P03 (lock_not_available), which shows that a writer waits for the
    // other's transaction. After the commit, second's retry succeeds and must get the larger seq.
    // Each unnamed PgResult frees its result at once.
    PgResult(PQexec(first.get(), "BEGIN"));
    PgResult(PQexec(first.get(), with("first").c_str()));
    PgResult(PQexec(second.get(), "SET lock_timeout = '200ms'"));
    PgResult waited(PQexec(second.get(), with("second").c_str()));
    EXPECT_EQ(SqlState(waited.get()), "55P03") << "the second writer did not wait for the first";
    PgResult(PQexec(first.get(), "COMMIT"));
    PgResult written(PQexec(second.get(), with("second").c_str()));
    EXPECT_EQ(PQresultStatus(written.get()), PGRES_COMMAND_OK);
    EXPECT_EQ(Exec("SELECT (SELECT seq FROM orvane_journal WHERE id = 'first') < "
                   "(SELECT seq FROM orvane_journal WHERE id = 'second')"),
              "t");
}

// An absent path, a directory and a symbolic link are all Unreachable, and the absent file must
// not be created. A file whose entries table lacks the current layout is OldSchema.
TEST(DashboardFile, AnAbsentOrOlderFileIsRefusedAndNoneIsCreated) {
    TempFolder folder;
    const auto absent = folder.path / "none.sqlite";
    EXPECT_EQ(KindOf(OpenDashboardSource(Sqlite(absent))), FailureKind::Unreachable);
    EXPECT_FALSE(std::filesystem::exists(absent));
    EXPECT_EQ(KindOf(OpenDashboardSource(Sqlite(folder.path))), FailureKind::Unreachable);
    {
        SqliteDb old;
        ASSERT_TRUE(old.Open(folder.path / "old.sqlite", true));
        ASSERT_TRUE(old.Execute("CREATE TABLE entries(seq INTEGER PRIMARY KEY, id TEXT)"));
    }
    EXPECT_EQ(KindOf(OpenDashboardSource(Sqlite(folder.path / "old.sqlite"))), FailureKind::OldSchema);
    std::filesystem::create_symlink(folder.path / "old.sqlite", folder.path / "link.sqlite");
    // The link points at a file that gives OldSchema when opened directly, so getting Unreachable
    // here shows the link itself is refused.
    EXPECT_EQ(KindOf(OpenDashboardSource(Sqlite(folder.path / "link.sqlite"))), FailureKind::Unreachable);
}

// The file is opened read-only, so a DELETE fails with SQLite's readonly error. A store opened
// afterwards still reads every fixture entry.
TEST(DashboardFile, TheFileIsOnlyRead) {
    TempFolder folder;
    const auto file = folder.path / "station.sqlite";
    {
        JournalStore store(file);
        ASSERT_TRUE(store.AppendAll(fx::Entries()));
    }
    auto opened = SqliteConnection::Open(file.string());
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<SqliteConnection>>(opened));
    const auto written = std::get<0>(opened)->Run("DELETE FROM entries RETURNING seq", {});
    ASSERT_TRUE(std::holds_alternative<Failure>(written));
    EXPECT_NE(std::get<Failure>(written).message.find("readonly"), std::string::npos)
        << std::get<Failure>(written).message;
    JournalStore store(file);
    EXPECT_EQ(store.After(0, 1000)->size(), fx::Entries().size());
}

}  // namespace
}  // namespace orv::journal::dashboard
