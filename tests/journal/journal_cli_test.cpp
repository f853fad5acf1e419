// orvane against orvane-devsim as separate processes: its operations land in the
// station journal, orvane journal reads them back in each form and filter, journal
// push copies them once, and --require-journal turns a lost entry into exit code 7.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <stdlib.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "tests/cli/orvane_process.h"
#include "tests/support/postgres_server.h"
#include "tests/journal/temp_folder.h"
#include "tests/support/devsim_process.h"
#include "access/credential_table.h"

namespace orv::journal {
namespace {

using orv::testing::RunOrvane;

// Each test gets a running devsim with one "device" and a fresh SQLite journal named through
// ORVANE_JOURNAL, and TearDown removes the variable again. The variable is process-wide, so these
// tests must not run in parallel threads of one process.
class OrvaneJournal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(devsim.Start({"device"}));
        Journal(folder.path / "journal.sqlite");
    }
    void TearDown() override { unsetenv("ORVANE_JOURNAL"); }
    // Overwrites any earlier value; each orvane child run gets the journal path from its inherited
    // environment.
    static void Journal(const std::filesystem::path& file) { setenv("ORVANE_JOURNAL", file.c_str(), 1); }
    // A journal whose folder cannot exist: its parent is a plain file.
    void UnwritableJournal() {
        // The temporary stream writes and closes within this statement, so the plain file exists
        // before its path is used as a folder.
        std::ofstream(folder.path / "plain-file") << "x";
        Journal(folder.path / "plain-file" / "journal.sqlite");
    }
    orv::testing::OrvaneRun Orvane(const std::vector<std::string>& args) {
        // Every run talks to this test's devsim through its socket and folder.
        return RunOrvane(args, devsim.socketPath, devsim.dir);
    }

    TempFolder folder;
    orv::testing::DevsimProcess devsim;
};

TEST_F(OrvaneJournal, OperationsAreReadBackInEachFormAndFilter) {
    // One successful default run leaves one entry, which every case below either reads or filters
    // out.
    ASSERT_EQ(Orvane({"default"}).exitCode, 0);
    // The entries, then the run's result line; a CSV table is the table alone.
    struct Case {
        std::vector<std::string> args;
        std::size_t lines;
        const char* inFirst;
        const char* last;
    };
    // lines counts the entries plus the result line, so 2 means one entry and 1 means none.
    // --device matches 1AAD in upper case, while a future --since or an unknown device leaves
    // nothing. The CSV case is a header and one row with no result line, so its last line isn't
    // checked.
    const Case cases[] = {
        {{"journal", "--json"}, 2, R"("program":"orvane")", R"({"device":"","event":"result","exit_code":0,"outcome":"success","text":"1 entries"})"},
        {{"--json", "journal", "--operation", "default"}, 2, R"("result":"success")", R"({"device":"","event":"result","exit_code":0,"outcome":"success","text":"1 entries"})"},
        {{"journal", "--operation", "download"}, 1, "success: 0 entries", "success: 0 entries"},
        {{"journal", "--device", "1AAD", "--since", "2000-01-01"}, 2, "default  success", "success: 1 entries"},
        {{"journal", "--device", "ffff:0001"}, 1, "success: 0 entries", "success: 0 entries"},
        {{"journal", "--since", "2999-01-01T00:00"}, 1, "success: 0 entries", "success: 0 entries"},
        {{"journal", "--csv"}, 2, "id,time,program,version,station,", nullptr},
    };
    for (const Case& c : cases) {
        const auto run = Orvane(c.args);
        // args.back() names the case in a failure message.
        EXPECT_EQ(run.exitCode, 0) << c.args.back();
        ASSERT_EQ(run.lines.size(), c.lines) << c.args.back();
        EXPECT_NE(run.lines.front().find(c.inFirst), std::string::npos) << run.lines.front();
        if (c.last) {
            EXPECT_EQ(run.lines.back(), c.last);
        }
    }
    // Asking for two output forms at once and giving unparsable --since text both end in exit code
    // 5.
    EXPECT_EQ(Orvane({"journal", "--csv", "--json"}).exitCode, 5);
    EXPECT_EQ(Orvane({"journal", "--since", "last week"}).exitCode, 5);
}

TEST_F(OrvaneJournal, RequireJournalMakesALostEntryTheRunsFailure) {
    UnwritableJournal();
    // Without --require-journal, the lost entry doesn't change the exit code.
    EXPECT_EQ(Orvane({"default"}).exitCode, 0) << "a journal that cannot be written stops nothing";
    // The last line says the code the run exits with.
    const auto lost = Orvane({"--json", "--require-journal", "default"});
    EXPECT_EQ(lost.exitCode, 7);
    ASSERT_FALSE(lost.lines.empty());
    // The last line is the JSON result; parse throws if it isn't JSON.
    const auto result = nlohmann::json::parse(lost.lines.back());
    EXPECT_EQ(result["exit_code"], 7);
    EXPECT_EQ(result["outcome"], "journal-not-written");
    // Once the journal is writable again, --require-journal exits 0.
    Journal(folder.path / "journal.sqlite");
    EXPECT_EQ(Orvane({"--require-journal", "default"}).exitCode, 0);
}

TEST_F(OrvaneJournal, PushCopiesEachEntryOnce) {
    test::PostgresServer server;
    if (!server.Unavailable().empty()) GTEST_SKIP() << server.Unavailable();
    // Two operations make two entries. The settings file holds a comment line and the push
    // connection.
    ASSERT_EQ(Orvane({"default"}).exitCode, 0);
    ASSERT_EQ(Orvane({"enter-download"}).exitCode, 0);
    const std::string settings = (folder.path / "journal.conf").string();
    std::ofstream(settings) << "# the line's database\npush = " << server.Connection() << "\n";
    const auto first = Orvane({"journal", "push", "--settings", settings});
    EXPECT_EQ(first.exitCode, 0);
    ASSERT_FALSE(first.lines.empty());
    EXPECT_NE(first.lines.back().find("2 entries copied"), std::string::npos) << first.lines.back();
    // A second push copies nothing, so entries already on the server aren't sent again.
    const auto second = Orvane({"journal", "push", "--settings", settings});
    EXPECT_NE(second.lines.back().find("0 entries copied"), std::string::npos) << second.lines.back();

    PGconn* connection = PQconnectdb(server.Connection().c_str());
    // A single value carries both the row count and the operations in time order, "2
    // default,enter-download".
    PGresult* count = PQexec(connection, "SELECT count(*) || ' ' || string_agg(operation, ',' ORDER BY time_utc) FROM orvane_journal");
    EXPECT_STREQ(PQgetvalue(count, 0, 0), "2 default,enter-download");
    PQclear(count);
    PQfinish(connection);
}

TEST_F(OrvaneJournal, PushReportsARefusedEntryAndLandsTheOthers) {
    test::PostgresServer server;
    if (!server.Unavailable().empty()) GTEST_SKIP() << server.Unavailable();
    const std::string settings = (folder.path / "journal.conf").string();
    std::ofstream(settings) << "push = " << server.Connection() << "\n";
    ASSERT_EQ(Orvane({"default"}).exitCode, 0);
    // This first push lands one default entry. PostgreSQL checks existing rows when a CHECK
    // constraint is added, and that row passes.
    ASSERT_EQ(Orvane({"journal", "push", "--settings", settings}).exitCode, 0);
    PGconn* connection = PQconnectdb(server.Connection().c_str());
    // From here on, the server refuses any row whose operation is enter-download.
    PQclear(PQexec(connection, "ALTER TABLE orvane_journal ADD CONSTRAINT no_download CHECK (operation <> 'enter-download')"));
    PQfinish(connection);
    ASSERT_EQ(Orvane({"default"}).exitCode, 0);
    ASSERT_EQ(Orvane({"enter-download"}).exitCode, 0);

    // One of the two new entries is refused, so the push exits 1. The first line carries the
    // server's own text, and "new row for relation" begins PostgreSQL's check-violation message.
    // The summary comes last, with 1 entry copied and 1 refused.
    const auto push = Orvane({"journal", "push", "--settings", settings});
    EXPECT_EQ(push.exitCode, 1);
    ASSERT_GE(push.lines.size(), 2u);
    EXPECT_NE(push.lines.front().find("refused by the server: new row for relation"), std::string::npos)
        << push.lines.front();
    EXPECT_NE(push.lines.back().find("1 entries copied"), std::string::npos) << push.lines.back();
    EXPECT_NE(push.lines.back().find("1 refused by the server"), std::string::npos) << push.lines.back();
}

TEST_F(OrvaneJournal, PushWithoutAServerSaysWhyAndFails) {
    ASSERT_EQ(Orvane({"default"}).exitCode, 0);
    const auto settings = folder.path / "journal.conf";
    // libpq takes a host beginning with / as the folder of a Unix socket. This folder doesn't
    // exist, so the connection fails without any network.
    std::ofstream(settings) << "push = host=" << (folder.path / "no-server").string() << " dbname=trace user=station7\n";
    const auto push = Orvane({"journal", "push", "--settings", settings});
    EXPECT_EQ(push.exitCode, 1);
    ASSERT_FALSE(push.lines.empty());
    EXPECT_NE(push.lines.back().find("push stopped: "), std::string::npos) << push.lines.back();
    // The summary says why the push stopped and contains no-server, but has no "push to " naming a
    // server.
    EXPECT_EQ(push.lines.back().find("push to "), std::string::npos) << "no server to name";
    EXPECT_NE(push.lines.back().find("no-server"), std::string::npos) << push.lines.back();
}

TEST(OrvaneJournalLogin, EntriesNameTheOperatorAndRoleAndNeverThePassword) {
    // This test builds its own folder, journal variable and devsim with a touch device rather than
    // using the fixture.
    TempFolder folder;
    setenv("ORVANE_JOURNAL", (folder.path / "journal.sqlite").c_str(), 1);
    orv::testing::DevsimProcess devsim;
    ASSERT_TRUE(devsim.Start({"touch"}));
    const std::string hash = utility::HashPassword("Sesame-4711", utility::HashCost::Minimal);
    // One credential for staff ST0042, with a hash of the password at minimal cost. The file goes
    // into devsim's folder, readable by all (0644).
    const utility::CredentialTable table{{utility::CredentialEntry{1, std::nullopt, "ST0042", hash}}};
    std::ofstream(devsim.dir + "/credentials") << utility::FormatCredentialTable(table);
    std::filesystem::permissions(devsim.dir + "/credentials", std::filesystem::perms(0644));
    // The password goes through a pipe: 12 bytes, the 11 characters plus a newline. The write end
    // is closed so the reader meets end of file. The read end is inherited by the child and named
    // by --password-fd.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ASSERT_EQ(::write(pipe[1], "Sesame-4711\n", 12), 12);
    ::close(pipe[1]);
    const auto run = RunOrvane({"record", "read", "--staff", "ST0042", "--password-fd", std::to_string(pipe[0])},
                               devsim.socketPath, devsim.dir, {}, devsim.dir);
    ::close(pipe[0]);
    EXPECT_EQ(run.exitCode, 0);

    // Reading the journal needs no device, so no socket is given.
    const auto read = RunOrvane({"journal", "--json", "--operation", "record read"}, "", folder.path.string());
    unsetenv("ORVANE_JOURNAL");
    ASSERT_EQ(read.lines.size(), 2u);  // the entry, then the result
    EXPECT_NE(read.lines[0].find(R"("operator":"ST0042","role":"Super Administrator")"), std::string::npos)
        << read.lines[0];
    EXPECT_NE(read.lines[0].find(R"("result":"success")"), std::string::npos) << read.lines[0];
    // Neither the password nor its hash is anywhere in the journal's files.
    for (const char* name : {"journal.sqlite", "journal.sqlite-wal"}) {
        std::ifstream in(folder.path / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("Sesame-4711"), std::string::npos) << name;
        EXPECT_EQ(bytes.find(hash.substr(hash.size() - 20)), std::string::npos) << name;
    }
}

TEST_F(OrvaneJournal, DoctorSaysEachCheckAndFailsOnAFailure) {
    const auto text = Orvane({"doctor"});
    ASSERT_FALSE(text.lines.empty());
    bool journalOk = false;
    // At least one line must report the journal check as ok.
    for (const std::string& line : text.lines) journalOk |= line.starts_with("[ok] journal: ");
    EXPECT_TRUE(journalOk);
    // The last line's prefix has to agree with the exit code.
    EXPECT_TRUE(text.lines.back().starts_with(text.exitCode == 0 ? "success: " : "failed: ")) << text.lines.back();
    // JSON lines as every command writes them: one result, the findings its data.
    const auto json = Orvane({"doctor", "--json"});
    // With --json, doctor writes a single result line, with its findings under data.findings.
    ASSERT_EQ(json.lines.size(), 1u);
    const auto result = nlohmann::json::parse(json.lines.front());
    EXPECT_EQ(result["event"], "result");
    EXPECT_EQ(result["exit_code"], json.exitCode);
    EXPECT_EQ(text.exitCode, json.exitCode);
    bool journalChecked = false;
    for (const auto& finding : result["data"]["findings"]) journalChecked |= finding["check"] == "journal";
    EXPECT_TRUE(journalChecked);

    // With the journal's folder blocked by a plain file, doctor exits 1.
    UnwritableJournal();
    const auto failing = Orvane({"doctor"});
    EXPECT_EQ(failing.exitCode, 1);
}

}  // namespace
}  // namespace orv::journal
