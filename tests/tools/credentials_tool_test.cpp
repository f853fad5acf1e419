// orvane-credentials: entries added with a password on standard input, listed
// without secrets, removed, and refused input that leaves the table as it was.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "utility/shell/credential_table.h"

namespace orv::utility {
namespace {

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

    // Runs the tool on the test's table with input on standard input.
    Outcome Run(const std::string& arguments, const std::string& input = "") {
        const std::string command = "printf '%s' '" + input + "' | " CREDENTIALS_TOOL " --table '" +
                                    table.string() + "' " + arguments + " 2>&1";
        Outcome outcome{-1, {}};
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return outcome;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) outcome.output += buffer;
        const int status = pclose(pipe);
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return outcome;
    }
    std::string TableText() const {
        std::ifstream file(table, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    std::filesystem::path dir, table;
};

TEST_F(CredentialsToolTest, AddedEntriesLogInAndListWithoutSecrets) {
    ASSERT_EQ(Run("add 3 'op one'", "s3cret-pw\n").status, 0);
    ASSERT_EQ(Run("add 1 root ACME", "r00t-pw\n").status, 0);
    EXPECT_EQ(std::filesystem::status(table).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto load = LoadCredentialTable(table);
    ASSERT_EQ(load.status, CredentialTableLoad::Status::Loaded) << load.problem;
    EXPECT_EQ(MatchCredentials(load.table, "anyone", "op one", "s3cret-pw"), 3);
    EXPECT_EQ(MatchCredentials(load.table, "ACME", "root", "r00t-pw"), 1);
    EXPECT_EQ(MatchCredentials(load.table, "", "root", "r00t-pw"), 0);
    EXPECT_EQ(TableText().find("s3cret"), std::string::npos);
    EXPECT_NE(TableText().find("$argon2id$"), std::string::npos);

    const Outcome list = Run("list");
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.output, "ROLE\tCUSTOMER\tSTAFF\n3\t*\top%20one\n1\tACME\troot\n");
}

TEST_F(CredentialsToolTest, RemoveTakesOnlyTheExactIdentifiers) {
    ASSERT_EQ(Run("add 3 op", "pw\n").status, 0);
    ASSERT_EQ(Run("add 4 op ACME", "pw\n").status, 0);
    EXPECT_EQ(Run("remove Op").status, 1);
    const Outcome removed = Run("remove op");
    EXPECT_EQ(removed.status, 0);
    EXPECT_EQ(removed.output, "removed 1 entry\n");
    EXPECT_EQ(Run("list").output, "ROLE\tCUSTOMER\tSTAFF\n4\tACME\top\n");
}

TEST_F(CredentialsToolTest, RefusesBadInputAndLeavesTheTable) {
    ASSERT_EQ(Run("add 3 op", "pw\n").status, 0);
    const std::string before = TableText();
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
    EXPECT_EQ(Run("add 3 x", std::string(65, 'p') + "\n").status, 1);
    EXPECT_EQ(Run("add 3 " + std::string(65, 's'), "pw\n").status, 2);
    EXPECT_EQ(TableText(), before);
}

TEST_F(CredentialsToolTest, AMalformedTableIsReportedAndKept) {
    std::filesystem::create_directories(table.parent_path());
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

}  // namespace
}  // namespace orv::utility
