// orvane turns core dumps off, as the windows do, so no image of it holds a typed
// password: seen from outside on a run waiting for its password under another account,
// whose /proc entries then belong to root.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace orv::cli {
namespace {

using namespace std::chrono_literals;

constexpr uid_t kNobody = 65534;

TEST(OrvaneCoreDumps, AreOffWhileThePasswordIsAwaited) {
    if (::geteuid() != 0) GTEST_SKIP() << "running orvane as another account needs root";
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe[0], 3);
        ::unsetenv("ORVANE_DEVSIM");
        ::setenv("ORVANE_JOURNAL", "/nonexistent/journal.sqlite", 1);
        if (::chdir("/") != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(126);
        ::execl(ORV_ORVANE_PATH, "orvane", "log", "diagnose", "/nonexistent", "--staff", "lead", "--password-fd", "3",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[0]);
    const std::string status = "/proc/" + std::to_string(child) + "/status";
    const std::string comm = "/proc/" + std::to_string(child) + "/comm";
    bool rootOwned = false;
    int ended = 0;
    // Generous: the flag is set at start, long before the password is read.
    for (auto end = std::chrono::steady_clock::now() + 10s; !rootOwned && std::chrono::steady_clock::now() < end;) {
        if (::waitpid(child, &ended, WNOHANG) == child) break;
        // Only once it runs orvane: before its exec the child is still root's.
        std::string name;
        std::ifstream(comm) >> name;
        struct stat st;
        rootOwned = name == "orvane" && ::stat(status.c_str(), &st) == 0 && st.st_uid == 0;
        if (!rootOwned) std::this_thread::sleep_for(10ms);
    }
    ::close(pipe[1]);
    if (::waitpid(child, &ended, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    } else if (WIFEXITED(ended) && WEXITSTATUS(ended) >= 126) {
        GTEST_SKIP() << "orvane could not be started as another account";
    }
    EXPECT_TRUE(rootOwned);
}

}  // namespace
}  // namespace orv::cli
