// journal push into a real PostgreSQL server: twice, after a push killed midway,
// after a push whose last batch the server took but whose mark never moved, with an
// entry the server refuses, a COMMIT the server fails, a server that never answers,
// and malformed settings that hold a password.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "journal/postgres_push.h"
#include "tests/support/postgres_suite.h"
#include "tests/journal/temp_folder.h"

namespace orv::journal {
namespace {

class JournalPush : public test::PostgresSuite {
protected:
    void SetUp() override {
        PostgresSuite::SetUp();
        if (IsSkipped()) return;
        // The journal's table with its schema version, triggers and summaries.
        Query("DROP SCHEMA public CASCADE; CREATE SCHEMA public; GRANT USAGE ON SCHEMA public TO PUBLIC");
    }

    // One value of a query on the server, as text.
    static std::string Query(const std::string& sql) {
        PGconn* connection = PQconnectdb(server->Connection().c_str());
        PGresult* result = PQexec(connection, sql.c_str());
        std::string value = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
        PQclear(result);
        PQfinish(connection);
        return value;
    }
    static std::string ServerCount() {
        return Query("SELECT count(*) || '/' || count(DISTINCT id) FROM orvane_journal");
    }

    void Fill(JournalStore& store, int from, int to) {
        for (int n = from; n <= to; ++n) {
            Entry e;
            e.program = "orvane";
            e.version = "0.1.0";
            e.station = "line-1";
            e.operation = n % 2 ? operation::Download : operation::Connect;
            if (n % 2) e.firmware = FirmwareFacts{"a.rom", 10, std::string(64, '0'), "usbVid=0x1aad"};
            e.message = "entry " + std::to_string(n);
            e.result = Result::Success;
            ASSERT_TRUE(store.Append(e)) << store.Problem();
        }
    }

    TempFolder folder;
};

TEST_F(JournalPush, TwiceCopiesEachEntryOnceAndThenOnlyNewOnes) {
    JournalStore store(folder.path / "journal.sqlite");
    Fill(store, 1, 25);
    const PushReport first = PushJournal(store, server->Connection(), 10);
    ASSERT_TRUE(first.ok) << first.problem;
    EXPECT_EQ(first.copied, 25u);
    EXPECT_EQ(ServerCount(), "25/25");
    EXPECT_EQ(Query("SELECT firmware_name || ' ' || firmware_size FROM orvane_journal WHERE message = 'entry 3'"),
              "a.rom 10");
    EXPECT_EQ(Query("SELECT count(*) FROM orvane_journal WHERE firmware_name IS NULL"), "12");

    const PushReport again = PushJournal(store, server->Connection(), 10);
    ASSERT_TRUE(again.ok) << again.problem;
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.alreadyThere, 0u);

    Fill(store, 26, 30);
    const PushReport more = PushJournal(store, server->Connection(), 10);
    EXPECT_EQ(more.copied, 5u);
    EXPECT_EQ(ServerCount(), "30/30");
}

// A table an older version made gets the station job's columns; entries without a
// station job leave them NULL.
TEST_F(JournalPush, AnOlderTableGetsTheStationColumns) {
    Query("CREATE TABLE orvane_journal(id text PRIMARY KEY, time_utc timestamptz NOT NULL, program text NOT NULL,"
          " version text NOT NULL, station text NOT NULL, operator text NOT NULL, role text NOT NULL,"
          " device_kind text NOT NULL, vendor_product text NOT NULL, instance text NOT NULL,"
          " operation text NOT NULL, firmware_name text, firmware_size bigint, firmware_sha256 text,"
          " firmware_header text, result text NOT NULL, message text NOT NULL, duration_ms bigint NOT NULL,"
          " bytes_moved bigint NOT NULL, pushed_at timestamptz NOT NULL DEFAULT now())");
    JournalStore store(folder.path / "journal.sqlite");
    Fill(store, 1, 2);
    Entry unit;
    unit.program = "orvane";
    unit.operation = operation::StationUnit;
    unit.result = Result::NotAnswered;
    unit.message = "entry unit";
    unit.stationJob = StationFacts{"A1", "1-1", "Panel line B", std::string(64, 'd'), "USB\\A1", 0};
    ASSERT_TRUE(store.Append(unit)) << store.Problem();
    const PushReport report = PushJournal(store, server->Connection(), 10);
    ASSERT_TRUE(report.ok) << report.problem;
    EXPECT_EQ(report.copied, 3u);
    EXPECT_EQ(Query("SELECT concat_ws('|', slot, port_path, job_name, job_sha256, unit_instance, step_index, result)"
                    " FROM orvane_journal WHERE operation = 'station unit'"),
              "A1|1-1|Panel line B|" + std::string(64, 'd') + "|USB\\A1|0|not answered");
    EXPECT_EQ(Query("SELECT count(*) FROM orvane_journal WHERE slot IS NULL AND step_index IS NULL"), "2");
}

// A push account that may insert into the table but neither owns it nor may create
// tables: the push neither creates nor alters a table that is already whole.
TEST_F(JournalPush, AnAccountThatMayOnlyInsertPushesIntoTheOwnersTable) {
    {
        JournalStore owners(folder.path / "owner.sqlite");
        Fill(owners, 1, 1);
        ASSERT_TRUE(PushJournal(owners, server->Connection(), 10).ok);
    }
    Query("DROP ROLE IF EXISTS orvane_pusher");
    Query("CREATE ROLE orvane_pusher LOGIN");
    Query("REVOKE CREATE ON SCHEMA public FROM PUBLIC");
    Query("GRANT SELECT, INSERT ON orvane_journal TO orvane_pusher");
    JournalStore store(folder.path / "journal.sqlite");
    Fill(store, 2, 3);
    const PushReport report = PushJournal(store, server->Connection() + " user=orvane_pusher", 10);
    EXPECT_TRUE(report.ok) << report.problem;
    EXPECT_EQ(report.copied, 2u);
    EXPECT_EQ(ServerCount(), "3/3");
    Query("DROP OWNED BY orvane_pusher");
    Query("DROP ROLE orvane_pusher");
}

TEST_F(JournalPush, KilledMidwayResumesWithoutDuplicates) {
    const auto file = folder.path / "journal.sqlite";
    {
        JournalStore store(file);
        Fill(store, 1, 3000);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JournalStore store(file);
        _exit(PushJournal(store, server->Connection(), 7).ok ? 0 : 1);
    }
    // Kill the push once the server holds some of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string count = Query("SELECT count(*) FROM orvane_journal");
        if (!count.empty() && count != "0") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string partial = ServerCount();
    EXPECT_NE(partial, "3000/3000") << "the push finished before the kill";

    JournalStore store(file);
    const PushReport resumed = PushJournal(store, server->Connection(), 100);
    ASSERT_TRUE(resumed.ok) << resumed.problem;
    EXPECT_EQ(ServerCount(), "3000/3000") << "after a kill at " << partial;
}

TEST_F(JournalPush, ServerCommittedButMarkLostSendsNothingTwice) {
    JournalStore store(folder.path / "journal.sqlite");
    Fill(store, 1, 12);
    const PushReport first = PushJournal(store, server->Connection(), 5);
    ASSERT_TRUE(first.ok) << first.problem;
    // The crash between the server's COMMIT and the mark's update.
    ASSERT_TRUE(store.SetPushMark(first.target, 5));
    const PushReport again = PushJournal(store, server->Connection(), 5);
    ASSERT_TRUE(again.ok) << again.problem;
    EXPECT_EQ(again.copied, 0u);
    EXPECT_EQ(again.alreadyThere, 7u);
    EXPECT_EQ(ServerCount(), "12/12");
}

TEST_F(JournalPush, PasswordNeverAppearsInTargetOrProblem) {
    JournalStore store(folder.path / "journal.sqlite");
    Fill(store, 1, 1);
    const PushReport ok = PushJournal(store, server->Connection() + " password=Sesame-4711", 5);
    ASSERT_TRUE(ok.ok) << ok.problem;
    EXPECT_EQ(ok.target.find("Sesame"), std::string::npos) << ok.target;

    const PushReport refused =
        PushJournal(store, "host=" + (folder.path / "none").string() + " user=u password=Sesame-4711 dbname=d", 5);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.problem.empty());
    EXPECT_EQ(refused.problem.find("Sesame"), std::string::npos) << refused.problem;
}

TEST_F(JournalPush, InvalidBytesLandAsTheirStoredForm) {
    JournalStore store(folder.path / "journal.sqlite");
    Entry e;
    e.operation = operation::Download;
    e.firmware = FirmwareFacts{"fw\xFF.rom", 10, std::string(64, '0'), ""};
    e.message = "a \\ b";
    ASSERT_TRUE(store.Append(e)) << store.Problem();
    const PushReport report = PushJournal(store, server->Connection());
    ASSERT_TRUE(report.ok) << report.problem;
    EXPECT_EQ(report.copied, 1u);
    EXPECT_EQ(Query("SELECT firmware_name || '|' || message FROM orvane_journal"), "fw\\xFF.rom|a \\ b");
}

TEST_F(JournalPush, RefusedEntryIsReportedKeptAndRetriedWhileTheOthersLand) {
    JournalStore store(folder.path / "journal.sqlite");
    ASSERT_TRUE(store.Open()) << store.Problem();
    ASSERT_TRUE(PushJournal(store, server->Connection()).ok);  // the table
    Query("ALTER TABLE orvane_journal ADD CONSTRAINT no_entry_3 CHECK (message <> 'entry 3')");
    Fill(store, 1, 6);
    std::string refusedId;
    for (int run = 0; run < 2; ++run) {
        const PushReport report = PushJournal(store, server->Connection(), 4);
        ASSERT_TRUE(report.ok) << report.problem;
        EXPECT_EQ(report.copied, run == 0 ? 5u : 0u);
        ASSERT_EQ(report.refused.size(), 1u) << "reported at every push, run " << run;
        EXPECT_NE(report.refused[0].problem.find("no_entry_3"), std::string::npos) << report.refused[0].problem;
        refusedId = report.refused[0].id;
        EXPECT_EQ(ServerCount(), "5/5");
        EXPECT_EQ(store.PushMark(report.target), 6) << "the refused entry blocks nothing";
    }
    EXPECT_EQ(Query("SELECT count(*) FROM orvane_journal WHERE id = '" + refusedId + "'"), "0");

    Query("ALTER TABLE orvane_journal DROP CONSTRAINT no_entry_3");
    const PushReport taken = PushJournal(store, server->Connection(), 4);
    ASSERT_TRUE(taken.ok) << taken.problem;
    EXPECT_EQ(taken.copied, 1u);
    EXPECT_TRUE(taken.refused.empty());
    EXPECT_EQ(Query("SELECT message FROM orvane_journal WHERE id = '" + refusedId + "'"), "entry 3");
    EXPECT_EQ(ServerCount(), "6/6");
    const PushReport after = PushJournal(store, server->Connection(), 4);
    EXPECT_EQ(after.copied + after.alreadyThere + after.refused.size(), 0u);
}

TEST_F(JournalPush, FailedCommitLeavesTheMarkAndTheNextPushLandsEachEntryOnce) {
    JournalStore store(folder.path / "journal.sqlite");
    ASSERT_TRUE(store.Open()) << store.Problem();
    ASSERT_TRUE(PushJournal(store, server->Connection()).ok);  // the table
    Query("CREATE OR REPLACE FUNCTION refuse_commit() RETURNS trigger LANGUAGE plpgsql AS"
          " $$ BEGIN RAISE EXCEPTION 'commit refused'; END $$");
    Query("CREATE CONSTRAINT TRIGGER refuse_at_commit AFTER INSERT ON orvane_journal DEFERRABLE INITIALLY DEFERRED"
          " FOR EACH ROW EXECUTE FUNCTION refuse_commit()");
    Fill(store, 1, 8);
    const PushReport failed = PushJournal(store, server->Connection(), 5);
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.problem.find("commit refused"), std::string::npos) << failed.problem;
    EXPECT_EQ(store.PushMark(failed.target), 0);
    EXPECT_EQ(ServerCount(), "0/0");

    Query("DROP TRIGGER refuse_at_commit ON orvane_journal");
    const PushReport again = PushJournal(store, server->Connection(), 5);
    ASSERT_TRUE(again.ok) << again.problem;
    EXPECT_EQ(again.copied, 8u);
    EXPECT_EQ(ServerCount(), "8/8");
    EXPECT_EQ(store.PushMark(again.target), 8);
}

TEST_F(JournalPush, MalformedSettingsNeverShowThePassword) {
    JournalStore store(folder.path / "journal.sqlite");
    Fill(store, 1, 1);
    const std::string none = (folder.path / "none").string();
    const std::string settings[] = {
        "postgresql://station7:S3cret%zz@host/db",
        "postgresql://station7:S3cret@[::1",
        "postgresql://station7@host/db?password=S3cret%2",
        "postgresql://station7:S3cret@" + std::string("%2F") + "nowhere/db?connect_timeout=x",
        "host=" + none + " user=u password='S3cret' dbname=d",
        "host=" + none + " user=u password=S3cret dbname=d sslmode=bogus",
        "host=" + none + " user=u password='S3cret",
    };
    for (const std::string& setting : settings) {
        const PushReport report = PushJournal(store, setting);
        EXPECT_FALSE(report.ok) << setting;
        EXPECT_FALSE(report.problem.empty()) << setting;
        EXPECT_EQ(report.problem.find("S3cret"), std::string::npos) << report.problem;
    }
}

// A server that takes the connection and never answers: the push gives up after the
// time-out, the setting's own or the default.
TEST(JournalPushTimeout, SilentServerEndsInTheConnectTimeout) {
    TempFolder folder;
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket = (folder.path / ".s.PGSQL.5999").string();
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    JournalStore store(folder.path / "journal.sqlite");
    const std::string connection = "host=" + folder.path.string() + " port=5999 user=u dbname=d";
    struct Case {
        std::string setting;
        std::chrono::seconds within;
    };
    const Case cases[] = {
        {connection + " connect_timeout=2", std::chrono::seconds(8)},
        {connection, std::chrono::seconds(60)},  // the default, 10 s
    };
    for (const Case& c : cases) {
        // In a child, so a push that never gives up cannot hang the test.
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const PushReport report = PushJournal(store, c.setting);
            _exit(!report.ok && report.problem.find("timeout") != std::string::npos ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - started > c.within) {
                kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                ADD_FAILURE() << "still connecting after " << c.within.count() << " s: " << c.setting;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.setting;
    }
    ::close(listener);
}

TEST(JournalSettings, ReadsOnlyABoundedRegularFile) {
    TempFolder folder;
    const auto file = [&](const char* name) { return folder.path / name; };
    std::ofstream(file("good.conf")) << "push = host=a\n";
    std::ofstream(file("big.conf")) << std::string(kMaxSettingsBytes + 1, '#');
    std::filesystem::create_symlink(file("good.conf"), file("link.conf"));
    ASSERT_EQ(::mkfifo(file("fifo.conf").c_str(), 0600), 0);
    std::filesystem::create_directory(file("folder.conf"));
    struct Case {
        const char* name;
        std::optional<std::string> connection;
        const char* problem;
    };
    const Case cases[] = {
        {"good.conf", "host=a", ""},
        {"absent.conf", "", ""},
        {"big.conf", std::nullopt, "larger than 64 KiB"},
        {"link.conf", std::nullopt, "symbolic link"},
        {"fifo.conf", std::nullopt, "not a regular file"},  // and no wait for a writer
        {"folder.conf", std::nullopt, "not a regular file"},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto settings = ReadJournalSettings(file(c.name), problem);
        ASSERT_EQ(settings.has_value(), c.connection.has_value()) << c.name << ": " << problem;
        if (settings) {
            EXPECT_EQ(settings->connection, *c.connection);
        }
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        if (!settings) {
            EXPECT_NE(problem.find(file(c.name).string()), std::string::npos) << problem;
        }
    }
}

TEST(JournalSettings, ReadsThePushSettingAndRefusesOtherText) {
    struct Case {
        const char* text;
        std::optional<std::string> connection;
        const char* problem;
    };
    const Case cases[] = {
        {"", "", ""},
        {"# station 4\n\npush = host=db.line user=journal dbname=trace\n", "host=db.line user=journal dbname=trace", ""},
        {"push=host=a\r\n", "host=a", ""},
        {"pusher = x\n", std::nullopt, "line 1: unknown setting \"pusher\""},
        {"\npush\n", std::nullopt, "line 2: expected KEY = VALUE"},
        {"pushpostgresql://u:S3cret@h/db?sslmode=require\n", std::nullopt,
         "line 1: unknown setting \"pushpostgresql://u:***@h/db?sslmode\""},
    };
    for (const Case& c : cases) {
        std::string problem;
        const auto settings = ParseJournalSettings(c.text, problem);
        ASSERT_EQ(settings.has_value(), c.connection.has_value()) << c.text;
        if (settings) {
            EXPECT_EQ(settings->connection, *c.connection);
        }
        EXPECT_EQ(problem, c.problem);
    }
}

}  // namespace
}  // namespace orv::journal
