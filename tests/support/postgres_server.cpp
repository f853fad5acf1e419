/*
 * Starts a private PostgreSQL cluster for one test suite and removes it again. The constructor
 * finds the server programs, makes a temporary folder, picks another account when running as root,
 * then runs initdb and pg_ctl start through Run. Any failed step records its reason in unavailable
 * and stops there, leaving started false. The destructor stops the server only if it started, and
 * removes the folder whenever one was made.
 */
#include "tests/support/postgres_server.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace orv::test {

namespace {

constexpr const char* kPort = "54329";  // names the socket file only; no TCP

// Takes the first version folder that has pg_ctl; iteration order is unspecified, so with several
// versions installed any of them may be chosen. A missing /usr/lib/postgresql gives an empty path
// through error instead of an exception.
std::filesystem::path FindServerBin() {
    std::error_code error;
    for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", error))
        if (std::filesystem::exists(version.path() / "bin" / "pg_ctl")) return version.path() / "bin";
    return {};
}

}  // namespace

bool PostgresServer::Run(const std::vector<std::string>& arguments) {
    std::vector<std::string> command;
    if (!account.empty()) command = {"setpriv", "--reuid=" + account, "--regid=" + account, "--init-groups", "--"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into command's strings, which stay alive through execvp in the child.
    for (std::string& a : command) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        const std::string log = (folder / "commands.log").string();
        // Exit 126 when the log cannot take the output and 127 when the program cannot be
        // executed; either makes Run return false in the parent.
        if (freopen(log.c_str(), "a", stdout) == nullptr || freopen(log.c_str(), "a", stderr) == nullptr) _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PostgresServer::PostgresServer() {
    bin = FindServerBin();
    if (bin.empty()) {
        unavailable = "PostgreSQL's server programs are not installed (package postgresql)";
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "orv-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        unavailable = "no temporary folder";
        return;
    }
    folder = pattern;
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user) user = getpwnam("nobody");
        if (!user) {
            unavailable = "running as root without a postgres or nobody account";
            return;
        }
        account = user->pw_name;
        // mkdtemp makes the folder accessible only to its owner, so the server's account must own
        // it to create the data folder inside.
        if (chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0) {
            unavailable = "cannot give the folder to " + account;
            return;
        }
    }
    const std::string data = (folder / "data").string();
    if (!Run({(bin / "initdb").string(), "-D", data, "-U", "orvane", "-A", "trust", "--no-sync", "-E", "UTF8"})) {
        unavailable = "initdb failed (see " + (folder / "commands.log").string() + ")";
        return;
    }
    // The socket goes in the private folder and listen_addresses='' turns TCP off. With -w and -t
    // 60, pg_ctl waits up to a minute for the server to come up.
    const std::string options = "-k " + folder.string() + " -c listen_addresses='' -p " + kPort + " -c fsync=off";
    started = Run({(bin / "pg_ctl").string(), "-D", data, "-o", options, "-l", (folder / "server.log").string(), "-w",
                   "-t", "60", "start"});
    if (!started) unavailable = "pg_ctl start failed (see " + (folder / "server.log").string() + ")";
}

PostgresServer::~PostgresServer() {
    if (started) Run({(bin / "pg_ctl").string(), "-D", (folder / "data").string(), "-m", "immediate", "-w", "stop"});
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
}

std::string PostgresServer::Connection() const {
    // A host that is a folder path makes libpq use the Unix socket there. orvane is the superuser
    // that initdb created with trust authentication.
    return "host=" + folder.string() + " port=" + kPort + " user=orvane dbname=postgres";
}

}  // namespace orv::test
