// orvane's login in this process: the check that refuses the Administrator's role
// outside `record format` and the login itself match the same loaded table, even while
// the table's folder is swapped between two tables that give the same login different
// roles.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/login_options.h"
#include "cli/utility_link.h"
#include "access/credential_table.h"
#include "access/roles.h"

namespace orv::cli {
namespace {

namespace fs = std::filesystem;

TEST(UtilityLoginTest, RoleCheckAndLoginSeeTheSameTable) {
    std::string pattern = (fs::temp_directory_path() / "orv-login-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    ::setenv("ORVANE_JOURNAL", (root / "journal.sqlite").c_str(), 1);
    // The same login: Super Administrator in one folder, Administrator in the other.
    const std::string hash = utility::HashPassword("pw", utility::HashCost::Minimal);
    for (const auto& [name, role] : {std::pair{"etc", 1}, std::pair{"other", int{access::kAdministrator}}}) {
        fs::create_directory(root / name);
        std::ofstream(root / name / "credentials") << utility::FormatCredentialTable(
            {{static_cast<access::OperatorRole>(role), std::nullopt, "lead", hash}});
        ASSERT_EQ(::chmod((root / name / "credentials").c_str(), 0644), 0);
    }
    const utility::CredentialSource credentials{root / "etc", {}, ::geteuid(), ::geteuid()};

    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        while (!stop)
            ASSERT_EQ(::renameat2(AT_FDCWD, (root / "etc").c_str(), AT_FDCWD, (root / "other").c_str(),
                                  RENAME_EXCHANGE),
                      0);
    });
    std::FILE* sink = std::fopen("/dev/null", "w");
    Output out(OutputForm::Json, sink);
    int administrators = 0, superAdministrators = 0, refused = 0;
    OutputEvents events(out, "touch");
    for (int login = 0; login < 150; ++login) {
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        ASSERT_EQ(::write(pipe[1], "pw\n", 3), 3);
        ::close(pipe[1]);
        const CommandLogin logged = LogIn({"lead", "", pipe[0], false}, credentials, "touch", events, [](auto) {});
        const auto& result = logged.refused;
        ::close(pipe[0]);
        const access::OperatorRole role = logged.role;
        administrators += role == access::kAdministrator;
        superAdministrators += role == 1;
        refused += result && result->code == ExitCode::PermissionDenied;
    }
    stop = true;
    flipper.join();
    std::fclose(sink);
    ::unsetenv("ORVANE_JOURNAL");
    fs::remove_all(root);
    EXPECT_EQ(administrators, 0) << "a login took the role its check refused";
    EXPECT_EQ(superAdministrators + refused, 150);
}

}  // namespace
}  // namespace orv::cli
