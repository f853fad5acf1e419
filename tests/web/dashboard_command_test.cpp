// orvane dashboard as a process, where it must not serve: its exit code and result line
// for each refusal, before it reads any journal.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/cli/orvane_process.h"
#include "tests/support/temp_folder.h"

namespace orv::web {
namespace {

// One refused run: the settings text is written to the file unless it is nullptr, and the extra
// arguments are appended. The exit code is expected from both the process and its result line,
// along with a piece of the result text.
struct Refusal {
    const char* what;
    const char* settings;  // the settings file's text; nullptr: no file
    std::vector<std::string> args;
    int exitCode;
    const char* says;
};

// Every case but the last is refused before the journal is opened, so the missing sqlite file must
// not be what the text reports. The last case passes each check and fails on the journal itself.
TEST(DashboardCommand, RefusesToServeWhereItMayNot) {
    const Refusal cases[] = {
        {"no settings file", nullptr, {}, 1, "cannot read"},
        {"a malformed settings file", "postgres = x\nsqlite = y\n", {}, 1, "only one of postgres and sqlite"},
        {"a listen address that is none", "sqlite = /nonexistent/j.sqlite\n", {"--listen", "here:80"}, 5,
         "ADDRESS:PORT"},
        {"a settings listen address that is none", "sqlite = /nonexistent/j.sqlite\nlisten = 1.2.3.4\n", {}, 1,
         "listen: --listen takes ADDRESS:PORT"},
        // Refused before the journal is opened: its absence is not what is said.
        {"any address without a token", "sqlite = /nonexistent/j.sqlite\n", {"--listen", "0.0.0.0:0"}, 1,
         "0.0.0.0:0 can be reached from other machines: the dashboard needs an access token"},
        {"the settings' open address", "sqlite = /nonexistent/j.sqlite\nlisten = [::]:0\n", {}, 1,
         "[::]:0 can be reached from other machines"},
        {"a weak token", "sqlite = /nonexistent/j.sqlite\ntoken = secret\n", {"--listen", "127.0.0.1:0"}, 1,
         "at least 16"},
        {"a journal that is not there", "sqlite = /nonexistent/j.sqlite\n", {"--listen", "127.0.0.1:0"}, 1,
         "the journal could not be read (unreachable)"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        orv::test::TempFolder folder;
        const std::string settings = (folder.path / "dashboard.conf").string();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the run.
        if (c.settings) std::ofstream(settings) << c.settings;
        std::vector<std::string> args{"--json", "dashboard", "--settings", settings};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const testing::OrvaneRun run = testing::RunOrvane(args, "", folder.path.string());
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Asserted before parsing, so a run with no output ends the test instead of reading past
        // the end.
        ASSERT_EQ(run.lines.size(), 1u);
        const auto result = nlohmann::json::parse(run.lines[0]);
        EXPECT_EQ(result["event"], "result");
        EXPECT_EQ(result["exit_code"], c.exitCode);
        // Only a substring is matched, so the rest of the wording may change.
        EXPECT_NE(result["text"].get<std::string>().find(c.says), std::string::npos) << result["text"];
    }
}

}  // namespace
}  // namespace orv::web
