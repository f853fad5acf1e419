// orvane started as a child process with its standard output read line by line, for
// the command line's end-to-end tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv::testing {

struct OrvaneRun {
    int exitCode = -1;  // -1: ended by a signal
    std::vector<std::string> lines;
};

// Runs orvane with args, ORVANE_DEVSIM=socket (none when empty) in folder; onLine sees
// each output line as it comes and may act on the run (its pid is given). With a
// credentialFolder, runs the tests' build of orvane, whose logins read the table there
// (owned by this account) instead of the system's.
OrvaneRun RunOrvane(const std::vector<std::string>& args, const std::string& socket, const std::string& folder,
                    const std::function<void(const std::string& line, int pid)>& onLine = {},
                    const std::string& credentialFolder = {});

// A login's password on a pipe whose reading end orvane inherits, as
// `--password-fd N`: the line is written at once, the reading end closed at the end.
class PasswordPipe {
public:
    explicit PasswordPipe(const std::string& password);
    ~PasswordPipe();
    PasswordPipe(const PasswordPipe&) = delete;
    PasswordPipe& operator=(const PasswordPipe&) = delete;
    // The reading end's number, for --password-fd.
    std::string Fd() const { return std::to_string(readEnd); }

private:
    int readEnd = -1;
};

}  // namespace orv::testing
