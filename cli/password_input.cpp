#include "cli/password_input.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv::cli {

namespace {

// Longer than any password the PW edit takes (64 characters of up to four bytes each);
// the buffer is reserved once so that no copy is left behind by its growth.
constexpr std::size_t kMaxBytes = 256;

bool ReadLine(int fd, std::string& into, std::string& problem) {
    into.reserve(kMaxBytes + 1);
    char byte = 0;
    for (;;) {
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) {
            problem = "interrupted";
            return false;
        }
        if (got < 0) {
            problem = std::strerror(errno);
            return false;
        }
        if (got == 0 || byte == '\n') break;
        if (into.size() == kMaxBytes) {
            problem = "the password is longer than " + std::to_string(kMaxBytes) + " bytes";
            return false;
        }
        into.push_back(byte);
    }
    byte = 0;
    if (!into.empty() && into.back() == '\r') into.pop_back();
    return true;
}

class EchoOff {
public:
    explicit EchoOff(int fd) : fd(fd) {
        if (::tcgetattr(fd, &before) != 0) return;
        termios quiet = before;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        taken = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (taken) ::tcsetattr(fd, TCSAFLUSH, &before);
    }

private:
    int fd;
    termios before{};
    bool taken = false;
};

}  // namespace

bool ReadPassword(int fd, std::string& into, std::string& problem) {
    if (fd >= 0) {
        if (!ReadLine(fd, into, problem)) {
            problem = "password file descriptor " + std::to_string(fd) + ": " + problem;
            return false;
        }
        return true;
    }
    const int tty = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (tty < 0) {
        problem = "no terminal to type the password on: give it with --password-fd N";
        return false;
    }
    bool read = false;
    {
        const EchoOff quiet(tty);
        static constexpr char kPrompt[] = "Password: ";
        if (::write(tty, kPrompt, sizeof kPrompt - 1) >= 0)
            read = ReadLine(tty, into, problem);
        else
            problem = std::string("the terminal: ") + std::strerror(errno);
    }
    ::close(tty);
    return read;
}

}  // namespace orv::cli
