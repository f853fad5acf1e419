/*
 * Runs orvane as a child process for the end-to-end tests and collects its standard output line by
 * line. RunOrvane picks the installed or test build, builds the environment from this process's
 * own, and spawns the child in the given folder with standard output on a pipe. It hands each line
 * to the callback as it arrives and waits for the child. PasswordPipe writes a password line into
 * a pipe at construction and keeps only the reading end, for orvane to inherit by number.
 */
#include "tests/cli/orvane_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace orv::testing {

OrvaneRun RunOrvane(const std::vector<std::string>& args, const std::string& socket, const std::string& folder,
                    const std::function<void(const std::string& line, int pid)>& onLine,
                    const std::string& credentialFolder) {
    OrvaneRun run;
    int out[2];
    // Without a pipe, the run comes back with no lines and exit code -1.
    if (::pipe(out) != 0) return run;
    // A credential folder needs the test build, since only it reads ORVANE_TEST_CREDENTIALS.
    std::vector<std::string> words{credentialFolder.empty() ? ORV_ORVANE_PATH : ORV_ORVANE_FOR_TESTS_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    // Any inherited ORVANE_DEVSIM is dropped, so only the socket passed here decides whether the
    // simulator is used.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ORVANE_DEVSIM=", 0) != 0) env.push_back(*e);
    if (!socket.empty()) env.push_back("ORVANE_DEVSIM=" + socket);
    if (!credentialFolder.empty()) env.push_back("ORVANE_TEST_CREDENTIALS=" + credentialFolder);
    // A test's entries go to a journal of its own folder, not to the account's.
    if (!std::getenv("ORVANE_JOURNAL")) env.push_back("ORVANE_JOURNAL=" + folder + "/journal.sqlite");
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the read end is closed so
    // the child holds no copy of it.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The child starts in folder, so relative paths in args resolve there.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return run;
    }
    std::FILE* stream = ::fdopen(out[0], "r");
    char* buffer = nullptr;
    std::size_t capacity = 0;
    ssize_t length = 0;
    // The callback runs while the child is still going, which lets it act on the child through its
    // pid.
    while ((length = ::getline(&buffer, &capacity, stream)) > 0) {
        std::string line(buffer, static_cast<std::size_t>(length));
        // The last line may end without a newline, so the newline is only stripped when present.
        if (line.back() == '\n') line.pop_back();
        run.lines.push_back(line);
        if (onLine) onLine(line, child);
    }
    std::free(buffer);
    std::fclose(stream);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit code -1 when the child ended by a signal rather than by exiting.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

PasswordPipe::PasswordPipe(const std::string& password) {
    int ends[2];
    if (::pipe(ends) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const std::string line = password + "\n";
    // The whole line is written before anything reads, so it must fit in the pipe's buffer.
    const bool written = ::write(ends[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(ends[1]);
    readEnd = ends[0];
    // The write end is already closed, so the reader gets the line and then end of file.
    if (!written) throw std::runtime_error("the password did not fit into the pipe");
}

PasswordPipe::~PasswordPipe() { ::close(readEnd); }

}  // namespace orv::testing
