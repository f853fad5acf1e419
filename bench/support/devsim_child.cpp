/*
 * Runs the simulator as a child process on a socket inside a temporary folder made by the
 * constructor. Start spawns it with stdin from /dev/null and stdout piped back, then reads lines
 * until one contains "ready on", collecting serial port paths on the way. The destructor sends
 * SIGTERM, reaps the child, then closes the pipe and removes the folder.
 */
#include "bench/support/devsim_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace orv::bench {

DevsimChild::DevsimChild() {
    char pattern[] = "/tmp/orv-bench-XXXXXX";
    if (::mkdtemp(pattern)) dir = pattern;
    socketPath = dir + "/devsim.sock";
}

DevsimChild::~DevsimChild() {
    if (child > 0) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    if (output) std::fclose(output);
    if (!dir.empty()) std::filesystem::remove_all(dir);
}

bool DevsimChild::Start(const std::vector<std::string>& extra) {
    std::vector<std::string> args{ORV_DEVSIM_PATH, "--socket", socketPath};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    // On success posix_spawn stores the pid in child, which the destructor later signals and waits
    // for.
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        child = -1;
        ::close(pipeFds[0]);
        return false;
    }
    output = ::fdopen(pipeFds[0], "r");
    char line[512];
    bool ready = false;
    while (!ready && std::fgets(line, sizeof line, output)) {
        // A line naming a serial device and " on /dev/" yields the text after " on ", e.g. "... on
        // /dev/pts/3\n" gives "/dev/pts/3".
        if (const char* on = std::strstr(line, " on /dev/"); on && std::strstr(line, ": serial ")) {
            std::string port = on + 4;
            port.erase(port.find_last_not_of("\r\n") + 1);
            serialPorts.push_back(port);
        }
        ready = std::strstr(line, "ready on") != nullptr;
    }
    // False when output ends before any ready line.
    return ready;
}

}  // namespace orv::bench
