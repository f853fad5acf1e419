// journal push into a real PostgreSQL server: twice, after a push killed midway,
// and after a push whose last batch the server took but whose mark never moved.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "journal/postgres_push.h"
#include "tests/journal/postgres_server.h"
#include "tests/journal/temp_folder.h"

namespace orv::journal {
namespace {

PostgresServer* server = nullptr;

class JournalPush : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = new PostgresServer; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->Unavailable().empty()) GTEST_SKIP() << server->Unavailable();
        Query("DROP TABLE IF EXISTS orvane_journal");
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
