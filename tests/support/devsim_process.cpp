/*
 * Runs the simulator binary as a child process through posix_spawn, with its stdin on /dev/null
 * and its stdout on a pipe that this object reads. Start reads that output up to the ready line
 * and collects the serial ports it announces. Control then sends commands on the control socket
 * that sits beside the main socket. Terminate or Wait reaps the child, and RestOfOutput drains
 * what the pipe still holds. The destructor terminates a child that is still running before it
 * closes the pipe.
 */
#include "tests/support/devsim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace orv::testing {

DevsimProcess::DevsimProcess(DevsimTrace trace) {
    // dir is a member initialiser, so it is set before this body runs and tracePath lands inside
    // the temporary folder; with Off, tracePath stays empty and Start passes no --trace.
    if (trace == DevsimTrace::On) tracePath = dir + "/trace.txt";
}

DevsimProcess::~DevsimProcess() {
    if (child > 0) Terminate();
    if (output) std::fclose(output);
}

bool DevsimProcess::Start(const std::vector<std::string>& extra) {
    std::vector<std::string> args{ORV_DEVSIM_PATH, "--socket", socketPath};
    if (!tracePath.empty()) args.insert(args.end(), {"--trace", tracePath});
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // posix_spawn wants writable char pointers, which data() gives; the strings in args live until
    // Start returns, well past the spawn.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The child's stdout becomes the pipe's write end, and the read end is closed in the child, so
    // only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // The parent closed its own write end just above, so fgets sees end of file once the child
    // exits instead of blocking forever.
    if (spawned != 0) {
        child = -1;
        ::close(pipeFds[0]);
        return false;
    }
    output = ::fdopen(pipeFds[0], "r");
    char line[512];
    while (std::fgets(line, sizeof line, output)) {
        // "...: serial ... on /dev/pts/N" for each serial device, before the ready line.
        if (const char* on = std::strstr(line, " on /dev/"); on && std::strstr(line, ": serial ")) {
            // Example: a line ending "dev 1: serial x on /dev/pts/3\n" gives on + 4 =
            // "/dev/pts/3\n", and the erase trims the line ending to "/dev/pts/3".
            std::string port = on + 4;
            port.erase(port.find_last_not_of("\r\n") + 1);
            serialPorts.push_back(port);
        }
        // Lines after the ready line stay in the pipe for RestOfOutput; false means end of file
        // came first.
        if (std::strstr(line, "ready on")) return true;
    }
    return false;
}

std::string DevsimProcess::Control(const std::string& command) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy copies at most one byte fewer than sun_path, so the zeroed last byte always ends the
    // path.
    std::strncpy(address.sun_path, (socketPath + ".ctl").c_str(), sizeof address.sun_path - 1);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string line = command + "\n";
        if (::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
            char bytes[512];
            // Reads until the reply holds "ok\n" or "error", or the peer closes or fails; a reply
            // split over several reads is joined before each check.
            while (reply.find("ok\n") == std::string::npos && reply.find("error") == std::string::npos) {
                const ssize_t n = ::read(fd, bytes, sizeof bytes);
                if (n <= 0) break;
                reply.append(bytes, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    return reply;
}

int DevsimProcess::Terminate() {
    ::kill(child, SIGTERM);
    return Wait();
}

int DevsimProcess::Wait() {
    int status = 0;
    ::waitpid(child, &status, 0);
    // Setting child to -1 keeps the destructor from signalling and waiting a second time.
    child = -1;
    return status;
}

std::string DevsimProcess::RestOfOutput() {
    std::string text;
    char line[512];
    while (output && std::fgets(line, sizeof line, output)) text += line;
    return text;
}

}  // namespace orv::testing
