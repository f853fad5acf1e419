// A password read by a command-line program: typed at a terminal with the echo off, or
// one line from a file descriptor. Shared by orvane and orvane-credentials.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::cmdline {

// Longer than any password the PW edit takes (64 characters of up to four bytes each).
inline constexpr std::size_t kMaxPasswordBytes = 256;

enum class SecretRead {
    Read,         // into holds the line without its end (the end of input ends it too)
    NoLine,       // the input ended before any byte: into is empty
    Interrupted,  // a signal the program handles itself (Ctrl-C in orvane) ended the reading
    Failed,       // problem says why
};

// One line from fd, a pipe or file, at most kMaxPasswordBytes long. The caller wipes
// into after use, whatever the outcome.
SecretRead ReadSecretLine(int fd, std::string& into, std::string& problem);

// One line typed at the terminal tty after prompt is written to promptFd. The echo is
// off exactly while the line is typed, and back on whichever way the reading ends:
// Ctrl-Z restores it before the program stops and turns it off again, with the prompt
// anew, when it is continued; SIGINT, SIGQUIT, SIGHUP and SIGTERM restore it and then
// take the action the program had for them (ending it, unless it handles the signal).
SecretRead ReadSecretAtTerminal(int tty, int promptFd, std::string_view prompt, std::string& into,
                                std::string& problem);

}  // namespace orv::cmdline
