// orvane-credentials: entries added with a password on standard input, listed
// without secrets, removed, and refused input that leaves the table as it was; edits
// at the same time, the owner, group and mode kept, and the folders it makes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/not_a_file.h"
#include "access/credential_table.h"

namespace orv::utility {
namespace {

// status is -1 when the tool could not be started or did not exit normally.
struct Outcome {
    int status;
    std::string output;  // standard output and error together
};

class CredentialsToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-cred-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        table = dir / "orvane" / "credentials";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Starts the tool on the test's table with input on standard input, under umask
    // when given; Finish waits for it.
    FILE* Start(const std::string& arguments, const std::string& input = "", const char* umask = nullptr) {
        // The input is passed through printf inside single quotes and piped to the tool; 2>&1
        // merges error output into the same pipe.
        const std::string command = (umask ? std::string("umask ") + umask + "; " : std::string()) + "printf '%s' '" +
                                    input + "' | " CREDENTIALS_TOOL " --table '" + table.string() + "' " + arguments +
                                    " 2>&1";
        // Returns without waiting, so several tools can run at the same time before their Finish
        // calls.
        return popen(command.c_str(), "r");
    }
    static Outcome Finish(FILE* pipe) {
        Outcome outcome{-1, {}};
        if (!pipe) return outcome;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) outcome.output += buffer;
        const int status = pclose(pipe);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }
    Outcome Run(const std::string& arguments, const std::string& input = "", const char* umask = nullptr) {
        return Finish(Start(arguments, input, umask));
    }
    static struct stat Stat(const std::filesystem::path& path) {
        // lstat describes a link itself rather than its target; a missing path leaves the zeroed
        // struct.
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info;
    }
    std::string TableText() const {
        // A missing table reads as the empty string.
        std::ifstream file(table, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::filesystem::path dir, table;
};

TEST_F(CredentialsToolTest, AddedEntriesLogInAndListWithoutSecrets) {
    // Role 3 with no customer: the list shows this entry with customer * and with the space in the
    // staff name as %20.
    ASSERT_EQ(Run("add 3 'op one'", "s3cret-pw\n").status, 0);
    ASSERT_EQ(Run("add 1 root ACME", "r00t-pw\n").status, 0);
    EXPECT_EQ(std::filesystem::status(table).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto load = LoadCredentialTable(table);
    ASSERT_EQ(load.status, CredentialTableLoad::Status::Loaded) << load.problem;
    // A customerless entry matches any customer, while the ACME entry matches only ACME; an empty
    // customer finds neither.
    EXPECT_EQ(MatchCredentials(load.table, "anyone", "op one", "s3cret-pw"), 3);
    EXPECT_EQ(MatchCredentials(load.table, "ACME", "root", "r00t-pw"), 1);
    EXPECT_EQ(MatchCredentials(load.table, "", "root", "r00t-pw"), 0);
    // Only an argon2id hash of the password is stored, not the password text.
    EXPECT_EQ(TableText().find("s3cret"), std::string::npos);
    EXPECT_NE(TableText().find("$argon2id$"), std::string::npos);

    const Outcome list = Run("list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.output, "ROLE\tCUSTOMER\tSTAFF\n3\t*\top%20one\n1\tACME\troot\n");
}

TEST_F(CredentialsToolTest, RemoveTakesOnlyTheExactIdentifiers) {
    ASSERT_EQ(Run("add 3 op", "pw\n").status, 0);
    ASSERT_EQ(Run("add 4 op ACME", "pw\n").status, 0);
    // Staff names match case-sensitively, so Op finds nothing and the tool exits 1.
    EXPECT_EQ(Run("remove Op").status, 1);
    // Without a customer, only the customerless op entry goes; the ACME one stays.
    const Outcome removed = Run("remove op");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.output, "removed 1 entry\n");
    EXPECT_EQ(Run("list").output, "ROLE\tCUSTOMER\tSTAFF\n4\tACME\top\n");
}

TEST_F(CredentialsToolTest, RefusesBadInputAndLeavesTheTable) {
    ASSERT_EQ(Run("add 3 op", "pw\n").status, 0);
    const std::string before = TableText();
    // Usage errors exit 2: role 0 or 11, a role that is not a number, an unknown command, and a
    // missing or extra argument. An empty or missing password exits 1.
    const struct {
        const char* arguments;
        const char* input;
        int status;
    } cases[] = {
        {"add 0 x", "pw\n", 2},   {"add 11 x", "pw\n", 2},   {"add 3x x", "pw\n", 2},
        {"add 3 x", "\n", 1},     {"add 3 x", "", 1},        {"frobnicate", "", 2},
        {"add 3", "pw\n", 2},     {"list extra", "", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.arguments, c.input).status, c.status) << c.arguments;
    // A 65-character password exits 1 and a 65-character staff name exits 2. None of the refusals
    // changes a byte of the table.
    EXPECT_EQ(Run("add 3 x", std::string(65, 'p') + "\n").status, 1);
    EXPECT_EQ(Run("add 3 " + std::string(65, 's'), "pw\n").status, 2);
    EXPECT_EQ(TableText(), before);
}

TEST_F(CredentialsToolTest, AMalformedTableIsReportedAndKept) {
    std::filesystem::create_directories(table.parent_path());
    // The tool names the line it cannot read, exits 1 and writes nothing.
    std::ofstream(table) << "3:*:op\n";
    const Outcome outcome = Run("add 3 x", "pw\n");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.output.find("line 1"), std::string::npos);
    EXPECT_EQ(TableText(), "3:*:op\n");
}

TEST_F(CredentialsToolTest, RefusesASymlinkedTableAndKeepsTheLink) {
    ASSERT_EQ(Run("add 3 op", "pw\n").status, 0);
    const std::filesystem::path real = dir / "orvane" / "real";
    std::filesystem::rename(table, real);
    std::filesystem::create_symlink(real, table);
    const std::string before = TableText();
    // Even list is refused on a symbolic link, and the message points to --table.
    for (const char* arguments : {"add 1 x", "remove op", "list"}) {
        const Outcome outcome = Run(arguments, "pw\n");
        EXPECT_EQ(outcome.status, 1) << arguments;
        EXPECT_EQ(outcome.output, "orvane-credentials: " + table.string() +
                                      " is a symbolic link; give the table's own path with --table\n")
            << arguments;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(table));
    EXPECT_EQ(TableText(), before);
}

TEST_F(CredentialsToolTest, AddsAtTheSameTimeKeepEveryEntry) {
    constexpr int kAdds = 8;
    std::vector<FILE*> running;
    // All eight are started before any is awaited, so their edits overlap. Fewer than eight
    // distinct staff names would mean one edit overwrote another.
    for (int i = 0; i < kAdds; ++i) running.push_back(Start("add 3 op" + std::to_string(i), "pw\n"));
    for (FILE* pipe : running) EXPECT_EQ(Finish(pipe).status, 0);
    const auto load = LoadCredentialTable(table);
    ASSERT_EQ(load.status, CredentialTableLoad::Status::Loaded) << load.problem;
    std::set<std::string> staff;
    for (const CredentialEntry& entry : load.table) staff.insert(entry.staff);
    EXPECT_EQ(staff.size(), static_cast<std::size_t>(kAdds));
    EXPECT_EQ(load.table.size(), static_cast<std::size_t>(kAdds));
}

TEST_F(CredentialsToolTest, AnEditKeepsTheTablesOwnerGroupAndMode) {
    ASSERT_EQ(Run("add 3 op", "pw\n").status, 0);
    // Root gives the table to nobody; anyone else to a group of their own.
    uid_t owner = ::getuid();
    gid_t group = ::getgid();
    if (::geteuid() == 0) {
        // When not root, the loop keeps the last supplementary group that differs from the primary
        // one, or the primary one when there is none. The caller belongs to that group, so the
        // chown works without privilege.
        owner = group = 65534;
    } else {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        for (int i = 0; i < count; ++i)
            if (groups[i] != group) group = groups[i];
    }
    ASSERT_EQ(::chown(table.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(table.c_str(), 0640), 0);
    // Both an add and a remove must keep the uid, the gid and mode 0640 exactly.
    for (const char* arguments : {"add 4 other", "remove op"}) {
        SCOPED_TRACE(arguments);
        ASSERT_EQ(Run(arguments, "pw\n").status, 0);
        const struct stat info = Stat(table);
        EXPECT_EQ(info.st_uid, owner);
        EXPECT_EQ(info.st_gid, group);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(Run("list").output, "ROLE\tCUSTOMER\tSTAFF\n4\t*\tother\n");
}

TEST_F(CredentialsToolTest, AHardLinkedTableIsRefusedAndKept) {
    ASSERT_EQ(Run("add 3 op", "pw\n").status, 0);
    const std::filesystem::path other = dir / "other-name";
    std::filesystem::create_hard_link(table, other);
    const std::string before = TableText();
    for (const char* arguments : {"add 1 x", "remove op"}) {
        SCOPED_TRACE(arguments);
        const Outcome outcome = Run(arguments, "pw\n");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.output, "orvane-credentials: " + table.string() +
                                      " has 2 hard links; an edit would leave the others with the old table; "
                                      "nothing written\n");
    }
    EXPECT_EQ(TableText(), before);
    // The same inode afterwards shows the table was not replaced by a new file.
    EXPECT_EQ(Stat(table).st_ino, Stat(other).st_ino);
    EXPECT_EQ(Run("list").status, 0);  // reading it is harmless
}

TEST_F(CredentialsToolTest, SomethingElseThanAFileAtTheTableIsRefusedAndKept) {
    std::filesystem::create_directories(table.parent_path());
    for (const auto& c : orv::testing::kFolderAndFifo) {
        SCOPED_TRACE(c.kind);
        // Clears whatever the previous kind left at the table path.
        std::filesystem::remove_all(table);
        ASSERT_EQ(c.make(table.c_str()), 0);
        for (const char* arguments : {"add 1 x", "remove op", "list"}) {
            const Outcome outcome = Run(arguments, "pw\n");
            EXPECT_EQ(outcome.status, 1) << arguments;
            EXPECT_EQ(outcome.output,
                      "orvane-credentials: " + table.string() + " is " + c.kind + ", not a regular file\n")
                << arguments;
        }
        EXPECT_EQ(std::filesystem::symlink_status(table).type(), c.type);
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(table.parent_path()))
            names.insert(entry.path().filename().string());
        // Only the table and its lock file are left in the folder, so a refused command leaves no
        // other file beside them.
        EXPECT_EQ(names, (std::set<std::string>{"credentials", "credentials.lock"}));
    }
}

TEST_F(CredentialsToolTest, FoldersItMakesAreTheOwnersOnlyWhateverTheUmask) {
    for (const char* umask : {"000", "077"}) {
        SCOPED_TRACE(umask);
        const std::filesystem::path home = dir / (std::string("home-") + umask);
        // The table moves under a fresh home, so the tool must make home, .config and orvane
        // itself.
        table = home / ".config" / "orvane" / "credentials";
        ASSERT_EQ(Run("add 3 op", "pw\n", umask).status, 0);
        for (const std::filesystem::path& folder : {home, home / ".config", home / ".config" / "orvane"})
            EXPECT_EQ(Stat(folder).st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(Stat(table).st_mode & 07777, 0600u);
    }
}

}  // namespace
}  // namespace orv::utility
