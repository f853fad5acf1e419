// The login password for the command line: from a file descriptor (one line), or typed
// at the terminal without echo. Never from an argument.
#pragma once

#include <string>

namespace orv::cli {

// fd -1: the controlling terminal, with echo off while it is typed. into receives the
// line without its end; false with problem when there is no line to read. The caller
// wipes into after use.
bool ReadPassword(int fd, std::string& into, std::string& problem);

}  // namespace orv::cli
