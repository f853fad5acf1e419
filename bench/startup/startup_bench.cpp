// Start-up to the first titled window of flashwick and orvane-utility against an empty
// Qt 6 window, on the same X display (run under Xvfb), in alternating runs; medians.
// Each program starts in a fresh folder with orvane-devsim serving it: a download
// device for flashwick, a touch controller for orvane-utility.
//
//   startup_bench RUNS EMPTY_WINDOW FLASHWICK ORVANE_UTILITY
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/startup/first_window.h"
#include "bench/support/download_figures.h"
#include "tests/support/devsim_process.h"
#include "bench/support/table_row.h"

extern char** environ;

namespace orv::bench {
namespace {

struct Program {
    std::string path;
    std::string devsimSocket;  // empty: no ORVANE_DEVSIM
    std::string folder;
    std::vector<double> milliseconds;
};

// Spawns the program and times it to its first titled window; 0 when none came.
double TimeToFirstWindow(FirstWindowWatch& watch, const Program& program) {
    watch.Forget();
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("ORVANE_DEVSIM=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0) environment.push_back(text);
    }
    if (!program.devsimSocket.empty()) environment.push_back("ORVANE_DEVSIM=" + program.devsimSocket);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program.path;
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, program.folder.c_str());
    pid_t child = -1;
    const auto started = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return 0;
    const auto seen = watch.Wait(std::chrono::seconds(20));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return seen ? std::chrono::duration<double, std::milli>(*seen - started).count() : 0;
}

int Run(int runs, const std::string& empty, const std::string& flashwick, const std::string& utility) {
    // One connection for the whole run: an X server may reset when its last client goes.
    FirstWindowWatch watch;
    if (!watch.Ready()) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    testing::DevsimProcess forFlashwick(testing::DevsimTrace::Off), forUtility(testing::DevsimTrace::Off);
    if (!forFlashwick.Start({"download"}) || !forUtility.Start({"touch"})) {
        std::fprintf(stderr, "orvane-devsim did not start\n");
        return 1;
    }
    std::vector<Program> programs{{empty, "", forFlashwick.dir, {}},
                                  {flashwick, forFlashwick.socketPath, forFlashwick.dir, {}},
                                  {utility, forUtility.socketPath, forUtility.dir, {}}};
    // One run of each first, not counted: the files are then in the page cache for all.
    for (Program& program : programs) TimeToFirstWindow(watch, program);
    for (int run = 0; run < runs; ++run) {
        for (Program& program : programs) {
            const double ms = TimeToFirstWindow(watch, program);
            if (ms <= 0) {
                std::fprintf(stderr, "%s showed no titled window\n", program.path.c_str());
                return 1;
            }
            program.milliseconds.push_back(ms);
            std::fprintf(stderr, "run %d %s: %.1f ms\n", run, program.path.c_str(), ms);
        }
    }
    const double floor = Median(programs[0].milliseconds);
    PrintRow("Start-up to first titled window, flashwick", Median(programs[1].milliseconds), floor, "ms",
             "<= 1.15x empty window");
    PrintRow("Start-up to first titled window, orvane-utility", Median(programs[2].milliseconds), floor, "ms",
             "<= 1.15x empty window");
    return 0;
}

}  // namespace
}  // namespace orv::bench

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: startup_bench RUNS EMPTY_WINDOW FLASHWICK ORVANE_UTILITY\n");
        return 2;
    }
    // The programs start in other folders.
    const auto absolute = [](const char* path) { return std::filesystem::absolute(path).string(); };
    return orv::bench::Run(std::atoi(argv[1]), absolute(argv[2]), absolute(argv[3]), absolute(argv[4]));
}
