/*
 * Reads one password line, either from a given descriptor or from the controlling terminal, which
 * is opened just for the prompt and closed afterwards; both a read line and no line at all count
 * as success.
 */
#include "cli/password_input.h"

#include <fcntl.h>
#include <unistd.h>

#include "cmdline/password_prompt.h"

namespace orv::cli {

bool ReadPassword(int fd, std::string& into, std::string& problem) {
    using cmdline::SecretRead;
    if (fd >= 0) {
        // An empty input is an empty password, which no entry matches.
        const SecretRead read = cmdline::ReadSecretLine(fd, into, problem);
        // Outcomes other than Read and NoLine are failures, and the helper's problem text is
        // prefixed with the descriptor number.
        if (read != SecretRead::Read && read != SecretRead::NoLine) {
            problem = "password file descriptor " + std::to_string(fd) + ": " + problem;
            return false;
        }
        return true;
    }
    // O_NOCTTY keeps the open from making /dev/tty the controlling terminal, and O_CLOEXEC keeps
    // the descriptor out of any child process.
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
        problem = "no terminal to type the password on: give it with --password-fd N";
        return false;
    }
    const SecretRead read = cmdline::ReadSecretAtTerminal(tty, tty, "Password: ", into, problem);
    ::close(tty);
    // On this path a failure keeps the helper's problem text unprefixed.
    return read == SecretRead::Read || read == SecretRead::NoLine;
}

}  // namespace orv::cli
