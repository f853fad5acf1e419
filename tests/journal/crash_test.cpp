// A process killed with SIGKILL in the middle of appending leaves a journal that
// opens, passes SQLite's integrity check and holds only whole entries.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "journal/journal_store.h"
#include "journal/sqlite_db.h"
#include "tests/journal/temp_folder.h"

namespace orv::journal {
namespace {

Entry Numbered(int n) {
    Entry e;
    e.program = "orvane";
    e.version = "0.1.0";
    e.station = "line-1";
    e.operation = operation::Download;
    e.message = std::string(200, 'm') + std::to_string(n);  // long enough to span pages now and then
    e.firmware = FirmwareFacts{"image-" + std::to_string(n) + ".rom", static_cast<std::uint64_t>(n), std::string(64, 'f'), "h"};
    e.bytesMoved = static_cast<std::uint64_t>(n);
    e.result = Result::Success;
    return e;
}

std::int64_t CountEntries(const std::filesystem::path& file) {
    SqliteDb db;
    if (!db.Open(file, false)) return 0;
    db.Execute("PRAGMA busy_timeout = 2000");
    auto count = db.Prepare("SELECT count(*) FROM entries");
    return count && count.Next() == SqliteStatement::Step::Row ? count.Integer(0) : 0;
}

TEST(JournalCrash, KillNineWhileAppendingLeavesAReadableJournal) {
    TempFolder folder;
    const auto file = folder.path / "journal.sqlite";
    {
        JournalStore store(file);
        ASSERT_TRUE(store.Open()) << store.Problem();
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        JournalStore store(file);
        for (int n = 1;; ++n) store.Append(Numbered(n));
    }
    // Let the child write a while, so the kill lands in the middle of some append.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::int64_t seen = 0;
    while ((seen = CountEntries(file)) < 200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(seen, 200) << "the child appended too slowly";

    SqliteDb db;
    ASSERT_TRUE(db.Open(file, false)) << db.Error();
    auto check = db.Prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check);
    ASSERT_EQ(check.Next(), SqliteStatement::Step::Row);
    EXPECT_EQ(check.Text(0), "ok");

    JournalStore store(file);
    const auto entries = store.Read({});
    ASSERT_TRUE(entries) << store.Problem();
    ASSERT_GE(static_cast<std::int64_t>(entries->size()), seen);
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Entry expected = Numbered(static_cast<int>(i + 1));
        const Entry& got = (*entries)[i].entry;
        ASSERT_EQ(got.message, expected.message) << "entry " << i + 1;
        ASSERT_TRUE(got.firmware);
        ASSERT_EQ(got.firmware->fileName, expected.firmware->fileName);
        ASSERT_EQ(got.bytesMoved, expected.bytesMoved);
    }
    // And the journal takes new entries after the crash.
    EXPECT_TRUE(store.Append(Numbered(0))) << store.Problem();
}

}  // namespace
}  // namespace orv::journal
