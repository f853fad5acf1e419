// Which credential tables the login believes: the checks over lstat facts, then real
// files and folders through the login with the report each refusal gives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/inproc_platform.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "access/credential_source.h"
#include "access/credential_table.h"
#include "access/table_trust.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

using ui::RecordedMessage;

// Account ids: root, the per-user owner, and a third account that the checks never accept as an
// owner.
constexpr uid_t kRoot = 0;
constexpr uid_t kUser = 1000;
constexpr uid_t kStranger = 4242;

// One lstat snapshot for the fact checks. problem is the exact report expected, and an empty
// string means the table is accepted.
struct FactsCase {
    const char* name;
    mode_t tableMode;
    uid_t tableOwner;
    mode_t folderMode;  // of /etc/orvane, below a sound /etc and /
    uid_t folderOwner;
    bool perUser;  // checked as kUser's table
    const char* problem;
};

// gtest prints a failing parameter through PrintTo, so the failure message shows the case name.
void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.name; }

class TrustFactsTest : public ::testing::TestWithParam<FactsCase> {};

TEST_P(TrustFactsTest, AcceptsOrNamesTheFirstProblem) {
    const FactsCase& c = GetParam();
    // The facts list the table, then each folder from the nearest one up to /. Only /etc/orvane
    // varies; the two folders above it stay root-owned 0755.
    const TableFacts facts{{"/etc/orvane/credentials", c.tableOwner, c.tableMode},
                           {{"/etc/orvane", c.folderOwner, c.folderMode},
                            {"/etc", kRoot, S_IFDIR | 0755},
                            {"/", kRoot, S_IFDIR | 0755}}};
    // Root is always an accepted owner. Per-user cases add kUser, whose uid appears in reports
    // such as "not owned by user 1000".
    const TableOwners owners{kRoot, c.perUser ? std::optional(kUser) : std::nullopt};
    // TrustProblem returns the first problem it finds as text, or an empty string when the table
    // is accepted.
    EXPECT_EQ(TrustProblem(facts, owners), c.problem);
}

// File type bits, combined below with permission bits as they appear in st_mode.
constexpr mode_t kFile = S_IFREG, kDir = S_IFDIR, kLink = S_IFLNK;

// Worked modes: 0664 sets group write and 0646 sets others write, and both are refused, while 0644
// and 0600 set neither. A link is reported as a link rather than for its 0777 bits. A sticky 01777
// folder passes only when root owns it. A per-user table must belong to kUser, so even a
// root-owned one fails, while its folder may belong to root or kUser.
INSTANTIATE_TEST_SUITE_P(
    Facts, TrustFactsTest,
    ::testing::Values(
        FactsCase{"SystemSound", kFile | 0644, kRoot, kDir | 0755, kRoot, false, ""},
        FactsCase{"SystemPrivate", kFile | 0600, kRoot, kDir | 0700, kRoot, false, ""},
        FactsCase{"SystemGroupWritable", kFile | 0664, kRoot, kDir | 0755, kRoot, false, "writable by group or others"},
        FactsCase{"SystemWorldWritable", kFile | 0646, kRoot, kDir | 0755, kRoot, false, "writable by group or others"},
        FactsCase{"SystemOwnedByUser", kFile | 0644, kUser, kDir | 0755, kRoot, false, "not owned by root"},
        FactsCase{"SystemSymlink", kLink | 0777, kRoot, kDir | 0755, kRoot, false, "a symbolic link"},
        FactsCase{"SystemFolderInPlace", kDir | 0755, kRoot, kDir | 0755, kRoot, false, "not a regular file"},
        FactsCase{"SystemFolderGroupWritable", kFile | 0644, kRoot, kDir | 0775, kRoot, false,
                  "folder /etc/orvane writable by group or others"},
        FactsCase{"SystemFolderOfUser", kFile | 0644, kRoot, kDir | 0755, kUser, false,
                  "folder /etc/orvane not owned by root"},
        FactsCase{"SystemFolderStickyOfRoot", kFile | 0644, kRoot, kDir | 01777, kRoot, false, ""},
        FactsCase{"SystemFolderStickyOfUser", kFile | 0644, kRoot, kDir | 01777, kUser, false,
                  "folder /etc/orvane not owned by root"},
        FactsCase{"SystemFolderLink", kFile | 0644, kRoot, kLink | 0777, kRoot, false,
                  "folder /etc/orvane not a folder"},
        FactsCase{"UserSound", kFile | 0600, kUser, kDir | 0700, kUser, true, ""},
        FactsCase{"UserInRootFolder", kFile | 0644, kUser, kDir | 0755, kRoot, true, ""},
        FactsCase{"UserTableOfRoot", kFile | 0644, kRoot, kDir | 0755, kUser, true, "not owned by user 1000"},
        FactsCase{"UserTableOfStranger", kFile | 0644, kStranger, kDir | 0755, kUser, true,
                  "not owned by user 1000"},
        FactsCase{"UserTableGroupWritable", kFile | 0660, kUser, kDir | 0700, kUser, true,
                  "writable by group or others"},
        FactsCase{"UserFolderOfStranger", kFile | 0600, kUser, kDir | 0755, kStranger, true,
                  "folder /etc/orvane not owned by root or user 1000"},
        FactsCase{"UserFolderWorldWritable", kFile | 0600, kUser, kDir | 0777, kUser, true,
                  "folder /etc/orvane writable by group or others"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every folder counts, "/" included, and facts that stop short of "/" are refused.
TEST(TrustFactsTest, EveryFolderUpToTheRootCounts) {
    // Builds a folder entry by adding the directory type bit to the given permission bits.
    const auto folder = [](const char* path, uid_t owner, mode_t mode) { return PathFacts{path, owner, kDir | mode}; };
    const struct {
        const char* name;
        std::vector<PathFacts> folders;
        const char* problem;
    } cases[] = {
        {"Sound", {folder("/etc/orvane", kRoot, 0755), folder("/etc", kRoot, 0755), folder("/", kRoot, 0755)}, ""},
        {"MiddleWritable",
         {folder("/etc/orvane", kRoot, 0755), folder("/etc", kRoot, 0775), folder("/", kRoot, 0755)},
         "folder /etc writable by group or others"},
        {"RootWritable",
         {folder("/etc/orvane", kRoot, 0755), folder("/etc", kRoot, 0755), folder("/", kRoot, 0777)},
         "folder / writable by group or others"},
        {"RootOfStranger",
         {folder("/etc/orvane", kRoot, 0755), folder("/etc", kRoot, 0755), folder("/", kStranger, 0755)},
         "folder / not owned by root"},
        {"StopsBeforeRoot", {folder("/etc/orvane", kRoot, 0755), folder("/etc", kRoot, 0755)},
         "folders not checked up to /"},
        {"NoFolders", {}, "folders not checked up to /"},
    };
    for (const auto& c : cases) {
        const TableFacts facts{{"/etc/orvane/credentials", kRoot, kFile | 0644}, c.folders};
        // Owners with no per-user account, so the table and every folder must belong to root.
        EXPECT_EQ(TrustProblem(facts, {kRoot, {}}), c.problem) << c.name;
    }
}

TEST(UtilitySettingsTest, ReadsThePerUserSwitch) {
    // From the cases: blank lines and # comments are ignored, and spaces, tabs and a trailing CR
    // around = and the value are allowed. A later line overrides an earlier one, the value must be
    // lower-case yes or no, and line numbers count from 1 including blank lines.
    const struct {
        const char* text;
        bool valid, perUser;
        const char* problem;
    } cases[] = {
        {"", true, false, ""},
        {"# nothing\n\n", true, false, ""},
        {"per-user-credentials = yes\n", true, true, ""},
        {"per-user-credentials=yes", true, true, ""},
        {"  per-user-credentials\t=  no \r\n", true, false, ""},
        {"per-user-credentials = yes\nper-user-credentials = no\n", true, false, ""},
        {"per-user-credentials = Yes\n", false, false, "line 1: per-user-credentials takes yes or no"},
        {"per-user-credentials\n", false, false, "line 1: per-user-credentials takes yes or no"},
        {"\nper-user = yes\n", false, false, "line 2: unknown setting"},
    };
    for (const auto& c : cases) {
        // Starts opposite to the expected value, so a valid parse that never writes perUser is
        // caught.
        bool perUser = !c.perUser;
        std::string problem;
        EXPECT_EQ(ParseUtilitySettings(c.text, perUser, problem), c.valid) << c.text;
        // perUser is checked only after a valid parse; after a refusal its value is left
        // unchecked.
        if (c.valid) {
            EXPECT_EQ(perUser, c.perUser) << c.text;
        }
        // problem must stay empty on success and name the line on failure.
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

// Real files: a configuration folder and a per-user folder in a temporary folder, the
// test's account standing for root unless the case needs a second account.
struct FileCase {
    const char* name;
    const char* setting;   // utility.conf text; nullptr: no file
    bool systemTable;      // a table in the configuration folder
    bool userTable;        // a table in the per-user folder
    mode_t tableMode = 0644;          // of whichever table is there
    mode_t folderMode = 0755;         // of the folder holding it
    mode_t settingMode = 0644;
    bool tableOfStranger = false;     // chown to another account: needs root
    bool tableAsLink = false;         // the table a link to a sound file beside it
    const char* problem = nullptr;    // the report's reason; nullptr: no report
    bool logsIn = false;              // the login as "lead" succeeds
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class TableFilesTest : public ::testing::TestWithParam<FileCase> {
protected:
    void SetUp() override {
        // mkdtemp rewrites XXXXXX in place, which is why the pattern is a writable string passed
        // through data().
        std::string pattern = (std::filesystem::temp_directory_path() / "orv-trust-XXXXXX").string();
        root = mkdtemp(pattern.data());
        etc = root / "etc";
        home = root / "home";
        std::filesystem::create_directories(etc);
        std::filesystem::create_directories(home);
    }
    // Removes the temporary tree along with every file, folder and link the case created.
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root, etc, home;
};

// The temporary stream is flushed and closed at the end of its statement, before chmod runs. chmod
// then sets the exact mode, which the umask could have narrowed at creation.
void WriteFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

TEST_P(TableFilesTest, TheLoginUsesOrRefusesTheTable) {
    const FileCase& c = GetParam();
    // Giving a file to another uid needs root, so the stranger cases are skipped under any other
    // account.
    if (c.tableOfStranger && geteuid() != 0) GTEST_SKIP() << "handing a file to another account needs root";
    // With neither table present, folder falls back to home, but nothing is written there.
    const std::filesystem::path folder = c.systemTable ? etc : home;
    const std::filesystem::path table = folder / "credentials";
    // A one-row table for staff "lead" with password "pw", formatted as a table file.
    const std::string text = FormatCredentialTable({{1, std::nullopt, "lead", HashPassword("pw", HashCost::Minimal)}});
    if (c.setting) WriteFile(etc / "utility.conf", c.setting, c.settingMode);
    if (c.systemTable || c.userTable) {
        if (c.tableAsLink) {
            WriteFile(folder / "real", text, c.tableMode);
            // The table path becomes a link to "real", which carries the case's mode, so the link
            // itself is the only fault.
            std::filesystem::create_symlink(folder / "real", table);
        } else {
            WriteFile(table, text, c.tableMode);
        }
        if (c.tableOfStranger) {
            // lchown changes the entry at the table path itself, which is the link when
            // tableAsLink is set, not the link's target.
            ASSERT_EQ(lchown(table.c_str(), kStranger, kStranger), 0);
        }
        // The folder's mode is set last, once its files exist, and only when a table was written.
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    }

    sim::InProcessPlatform platform;
    ui::RecordingView view;
    // Configuration folder, per-user table path, then the effective uid for both accounts. Files
    // this process creates therefore pass the ownership checks unless they are handed to
    // kStranger.
    CRID_Edezove_DezereDlg dialog{view, platform, {etc, home / "credentials", geteuid(), geteuid()}};
    dialog.OnInitDialog();
    // Start-up messages are discarded, so only the login's messages are compared.
    view.messages.clear();
    view.SetControlText(id::Staff, "lead");
    view.SetControlText(id::Password, "pw");
    dialog.LoginRow().Login();

    std::vector<RecordedMessage> expected;
    if (c.problem) {
        // Names stand for what only the run knows; a setting's problem is told against the system table.
        std::string reason = c.problem;
        // Replaces the first occurrence of a placeholder name with the value known only at run
        // time.
        const auto put = [&reason](std::string_view name, const std::string& value) {
            if (const auto at = reason.find(name); at != std::string::npos) reason.replace(at, name.size(), value);
        };
        put("SETTING", (etc / "utility.conf").string());
        put("FOLDER", folder.string());
        put("USER", std::to_string(geteuid()));
        const bool setting = reason.starts_with("setting file ");
        const bool valid = reason.find(": line ") == std::string::npos;
        expected.push_back({"The credential table " + (setting ? etc / "credentials" : table).string() + " is " +
                                (valid ? "not trusted" : "not valid") + " (" + reason +
                                ").\r\nEvery login fails until it is fixed.",
                            "Credential Table :("});
    }
    // Any report comes before the login's own result box. The success box names the table that was
    // used.
    if (c.logsIn)
        expected.push_back({"Welcome lead : )\r\n You have login in as Super Administrator.\r\nCredential table: " +
                                table.string(),
                            "Login Success :)"});
    else
        expected.push_back({"Sorry~\r\nCustomer/Stuff ID  Or Password Error :( \r\nPlease Retry~", "Login Failed!!"});
    EXPECT_EQ(view.messages, expected);
    // Role 1 after a successful login, 0 otherwise.
    EXPECT_EQ(dialog.State().operatorRole, c.logsIn ? 1 : 0);
    // The password field is emptied whether or not the login succeeds.
    EXPECT_EQ(view.ControlText(id::Password), "");
}

// Notable cases: a system table is used even when the setting asks for per-user tables. A per-user
// table without the setting switched on fails the login with no report. An unsafe or malformed
// setting file blocks the per-user table and is reported.
INSTANTIATE_TEST_SUITE_P(
    Tables, TableFilesTest,
    ::testing::Values(
        FileCase{.name = "SystemSound", .setting = nullptr, .systemTable = true, .userTable = false, .logsIn = true},
        FileCase{.name = "SystemPrivateFolder", .setting = nullptr, .systemTable = true, .userTable = false,
                 .tableMode = 0600, .folderMode = 0700, .logsIn = true},
        FileCase{.name = "SystemGroupWritable", .setting = nullptr, .systemTable = true, .userTable = false,
                 .tableMode = 0664, .problem = "writable by group or others"},
        FileCase{.name = "SystemWorldWritable", .setting = nullptr, .systemTable = true, .userTable = false,
                 .tableMode = 0606, .problem = "writable by group or others"},
        FileCase{.name = "SystemFolderGroupWritable", .setting = nullptr, .systemTable = true, .userTable = false,
                 .folderMode = 0775, .problem = "folder FOLDER writable by group or others"},
        FileCase{.name = "SystemOfStranger", .setting = nullptr, .systemTable = true, .userTable = false,
                 .tableOfStranger = true, .problem = "not owned by root"},
        FileCase{.name = "SystemSymlink", .setting = nullptr, .systemTable = true, .userTable = false,
                 .tableAsLink = true, .problem = "a symbolic link"},
        FileCase{.name = "SystemWinsOverPerUserSetting", .setting = "per-user-credentials = yes\n",
                 .systemTable = true, .userTable = false, .logsIn = true},
        FileCase{.name = "UserWithoutSetting", .setting = nullptr, .systemTable = false, .userTable = true},
        FileCase{.name = "UserSettingOff", .setting = "per-user-credentials = no\n", .systemTable = false,
                 .userTable = true},
        FileCase{.name = "UserSettingOn", .setting = "per-user-credentials = yes\n", .systemTable = false,
                 .userTable = true, .tableMode = 0600, .folderMode = 0700, .logsIn = true},
        FileCase{.name = "UserSettingOnWorldWritable", .setting = "per-user-credentials = yes\n",
                 .systemTable = false, .userTable = true, .tableMode = 0602,
                 .problem = "writable by group or others"},
        FileCase{.name = "UserSettingOnFolderWritable", .setting = "per-user-credentials = yes\n",
                 .systemTable = false, .userTable = true, .folderMode = 0777,
                 .problem = "folder FOLDER writable by group or others"},
        FileCase{.name = "UserSettingOnOfStranger", .setting = "per-user-credentials = yes\n",
                 .systemTable = false, .userTable = true, .tableOfStranger = true,
                 .problem = "not owned by user USER"},
        FileCase{.name = "UserSettingOnSymlink", .setting = "per-user-credentials = yes\n", .systemTable = false,
                 .userTable = true, .tableAsLink = true, .problem = "a symbolic link"},
        FileCase{.name = "SettingWritableByOthers", .setting = "per-user-credentials = yes\n", .systemTable = false,
                 .userTable = true, .settingMode = 0666,
                 .problem = "setting file SETTING: writable by group or others"},
        FileCase{.name = "SettingMalformed", .setting = "per-user-credentials = on\n", .systemTable = false,
                 .userTable = true,
                 .problem = "setting file SETTING: line 1: per-user-credentials takes yes or no"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::utility
