// The command line of the windowed programs (orvane-utility, flashwick, touchprobe,
// orvane-station): --help and --version print a short text and end the program before
// any window or display connection is made; any other argument is the window's.
#pragma once

#include <optional>

namespace orv::cmdline {

struct WindowProgram {
    const char* name;     // the command, e.g. "flashwick"
    const char* summary;  // one line: what the window is for
    // The help's last line: the arguments the window reads.
    const char* arguments = "The program reads no other arguments; it opens its window.";
};

// nullopt: go on and open the window (every other argument is left alone, as
// QApplication reads its own); otherwise the exit status after --help or --version.
std::optional<int> HandleWindowOptions(const WindowProgram& program, int argc, const char* const* argv);

}  // namespace orv::cmdline
