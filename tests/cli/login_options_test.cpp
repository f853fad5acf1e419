// The command line's login in this process: what it tells, in which order, and how it
// ends, for each way the password, the table and the role can go.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "access/credential_table.h"
#include "cli/login_options.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

// The notices as told, and where the granted step ran among them.
class TellingEvents : public engine::Events {
public:
    void Tell(const engine::Notice& notice) override { told.push_back(notice.caption); }
    void Progress(int, int) override {}
    bool Ask(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> told;
};

struct CommandLoginCase {
    const char* name;
    const char* table;  // the file's text; "" writes the test's entries
    const char* staff;
    const char* password;  // nullptr: the descriptor is not open
    bool formatCommand;
    access::OperatorRole role;
    std::optional<ExitCode> refused;
    std::vector<std::string> told;  // captions; "granted" where the granted step ran
};

void PrintTo(const CommandLoginCase& c, std::ostream* os) { *os << c.name; }

class CommandLoginTest : public ::testing::TestWithParam<CommandLoginCase> {
protected:
    CommandLoginTest() {
        std::string pattern = (fs::temp_directory_path() / "orv-cli-login-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    ~CommandLoginTest() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_P(CommandLoginTest, TellsAndEndsAsTheWindowsLogin) {
    const CommandLoginCase& c = GetParam();
    const std::string hash = utility::HashPassword("pw", utility::HashCost::Minimal);
    std::ofstream(folder / "credentials")
        << (*c.table ? std::string(c.table)
                     : utility::FormatCredentialTable({{3, std::nullopt, "op", hash},
                                                       {access::kAdministrator, std::nullopt, "admin", hash}}));
    fs::permissions(folder / "credentials", fs::perms(0644));
    const utility::CredentialSource credentials{folder, {}, ::geteuid(), ::geteuid()};

    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    if (c.password) {
        const std::string line = std::string(c.password) + "\n";
        ASSERT_EQ(::write(pipe[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    ::close(pipe[1]);
    LoginOptions options{c.staff, "", c.password ? pipe[0] : 1000, c.formatCommand};
    TellingEvents events;
    int grantedRuns = 0;
    const CommandLogin login = LogIn(options, credentials, "touch", events, [&](access::OperatorRole granted) {
        EXPECT_EQ(granted, c.role);
        ++grantedRuns;
        events.told.push_back("granted");
    });
    ::close(pipe[0]);

    EXPECT_EQ(login.role, c.refused ? access::kNoOperator : c.role);
    EXPECT_EQ(grantedRuns, c.refused ? 0 : 1);
    EXPECT_EQ(login.refused.has_value(), c.refused.has_value());
    if (login.refused && c.refused) {
        EXPECT_EQ(login.refused->code, *c.refused);
        EXPECT_EQ(login.refused->device, "touch");
        // A failed login ends with the failure's own words.
        if (!c.told.empty() && c.told.back() == "Login Failed!!") {
            EXPECT_EQ(login.refused->text, "Sorry~\r\nCustomer/Stuff ID  Or Password Error :( \r\nPlease Retry~");
        }
    }
    EXPECT_EQ(events.told, c.told);
}

const char* const kMalformed = "3:*:op\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLoginTest,
    ::testing::Values(
        CommandLoginCase{"Operator", "", "op", "pw", false, 3, std::nullopt, {"granted", "Login Success :)"}},
        CommandLoginCase{"WrongPassword", "", "op", "pw2", false, 0, ExitCode::PermissionDenied, {"Login Failed!!"}},
        CommandLoginCase{"NoPasswordToRead", "", "op", nullptr, false, 0, ExitCode::Usage, {}},
        // The Administrator's login formats: refused before anything is told, but for a format.
        CommandLoginCase{"AdministratorOutsideFormat", "", "admin", "pw", false, access::kAdministrator,
                         ExitCode::PermissionDenied, {}},
        CommandLoginCase{"AdministratorFormats", "", "admin", "pw", true, access::kAdministrator, std::nullopt,
                         {"granted", "Login Success :)"}},
        CommandLoginCase{"UnusableTable", kMalformed, "op", "pw", false, 0, ExitCode::PermissionDenied,
                         {"Credential Table :(", "Login Failed!!"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::cli
