// The credential table as the login opens it: every folder from "/" down is part of the
// checks, a link or a FIFO in the path is refused without waiting, and a path swapped
// between a trusted and an untrusted folder while logins run never gives the untrusted
// table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "access/credential_source.h"
#include "access/credential_table.h"
#include "access/table_trust.h"

namespace orv::utility {
namespace {

namespace fs = std::filesystem;
using Status = CredentialTableLoad::Status;

// A hash string the parser takes; no password is checked here.
constexpr const char* kHash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo";

class TableSwapTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "orv-swap-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    // A folder with a table of one entry for staff, mode 0644, the folder of mode.
    fs::path TableFolder(const std::string& name, const std::string& staff, mode_t mode) {
        const fs::path folder = root / name;
        fs::create_directory(folder);
        std::ofstream(folder / "credentials") << FormatCredentialTable({{1, std::nullopt, staff, kHash}});
        EXPECT_EQ(::chmod((folder / "credentials").c_str(), 0644), 0);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        return folder;
    }
    CredentialSource Source() const { return {root / "etc", {}, ::geteuid(), ::geteuid()}; }

    fs::path root;
};

TEST_F(TableSwapTest, FactsNameEveryFolderFromTheTablesUpToTheRoot) {
    const fs::path folder = TableFolder("a", "lead", 0755) / "b";
    fs::create_directory(folder);
    std::ofstream(folder / "credentials") << "";
    TableFacts facts;
    OpenFd file;
    std::string problem;
    ASSERT_EQ(OpenTableFile(folder / "credentials", facts, file, problem), Presence::Present) << problem;
    EXPECT_GE(file.Get(), 0);
    std::vector<fs::path> expected;
    for (fs::path up = folder;; up = up.parent_path()) {
        expected.push_back(up);
        if (up == up.root_path()) break;
    }
    std::vector<fs::path> named;
    for (const PathFacts& facts_ : facts.folders) {
        named.push_back(facts_.path);
        struct stat st;
        ASSERT_EQ(::stat(facts_.path.c_str(), &st), 0);
        EXPECT_EQ(facts_.owner, st.st_uid) << facts_.path;
        EXPECT_EQ(facts_.mode, st.st_mode) << facts_.path;
    }
    EXPECT_EQ(named, expected);
    EXPECT_EQ(facts.table.path, folder / "credentials");
    EXPECT_TRUE(S_ISREG(facts.table.mode));
}

// What stands in the path instead of a folder or a file, and how the login takes it.
TEST_F(TableSwapTest, LinksAndSpecialFilesInThePathAreRefused) {
    const fs::path real = TableFolder("real", "lead", 0755);
    const struct {
        const char* name;
        void (*make)(const fs::path& root, const fs::path& real);
        Status status;
        std::string problem;
    } cases[] = {
        {"FolderLink", [](const fs::path& r, const fs::path& t) { fs::create_directory_symlink(t, r / "etc"); },
         Status::Untrusted, "folder " + (root / "etc").string() + " not a folder"},
        {"FileInsteadOfFolder", [](const fs::path& r, const fs::path&) { std::ofstream(r / "etc") << ""; },
         Status::Untrusted, "folder " + (root / "etc").string() + " not a folder"},
        {"TableLink",
         [](const fs::path& r, const fs::path& t) {
             fs::create_directory(r / "etc");
             fs::create_symlink(t / "credentials", r / "etc" / "credentials");
         },
         Status::Untrusted, "a symbolic link"},
        {"TableFifo",
         [](const fs::path& r, const fs::path&) {
             fs::create_directory(r / "etc");
             ASSERT_EQ(::mkfifo((r / "etc" / "credentials").c_str(), 0644), 0);
         },
         Status::Untrusted, "not a regular file"},
        {"TableMissing", [](const fs::path& r, const fs::path&) { fs::create_directory(r / "etc"); },
         Status::Missing, ""},
        {"FolderMissing", [](const fs::path&, const fs::path&) {}, Status::Missing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root / "etc");
        c.make(root, real);
        const CredentialTableLoad load = LoadTrustedCredentialTable(Source());
        EXPECT_EQ(load.status, c.status);
        EXPECT_EQ(load.problem, c.problem);
        EXPECT_TRUE(load.table.empty());
    }
}

// A flipper swaps <root>/etc between a trusted folder and one writable by others while
// logins load the table: no login ever gets the untrusted folder's table.
TEST_F(TableSwapTest, SwappingTheFolderDuringLoginsNeverGivesTheUntrustedTable) {
    const struct {
        const char* name;
        bool links;  // etc a link flipped between the two; otherwise the folders exchanged
    } ways[] = {{"LinkFlipped", true}, {"FoldersExchanged", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const fs::path etc = root / "etc", other = root / "other";
        for (const char* name : {"etc", "other", "next", "trusted", "untrusted"}) fs::remove_all(root / name);
        TableFolder("trusted", "lead", 0755);
        TableFolder("untrusted", "intruder", 0777);
        if (way.links) {
            fs::create_directory_symlink("trusted", etc);
        } else {
            fs::rename(root / "trusted", etc);
            fs::rename(root / "untrusted", other);
        }
        std::atomic<bool> stop{false};
        std::thread flipper([&] {
            for (bool toUntrusted = true; !stop; toUntrusted = !toUntrusted) {
                if (way.links) {
                    // A prepared link renamed over the old one: the swap is atomic.
                    const fs::path next = root / "next";
                    ::unlink(next.c_str());
                    ASSERT_EQ(::symlink(toUntrusted ? "untrusted" : "trusted", next.c_str()), 0);
                    ASSERT_EQ(::rename(next.c_str(), etc.c_str()), 0);
                } else {
                    ASSERT_EQ(::renameat2(AT_FDCWD, etc.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
                }
            }
        });
        int untrusted = 0, loaded = 0;
        for (int login = 0; login < 2000; ++login) {
            const CredentialTableLoad load = LoadTrustedCredentialTable(Source());
            for (const CredentialEntry& entry : load.table) untrusted += entry.staff == "intruder";
            loaded += load.status == Status::Loaded;
        }
        stop = true;
        flipper.join();
        EXPECT_EQ(untrusted, 0);
        // Exchanged real folders are trusted half of the time; a link in the path never is.
        if (way.links) {
            EXPECT_EQ(loaded, 0);
        } else {
            EXPECT_GT(loaded, 0);
        }
    }
}

}  // namespace
}  // namespace orv::utility
