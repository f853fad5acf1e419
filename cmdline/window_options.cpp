#include "cmdline/window_options.h"

#include <CLI/CLI.hpp>

#include "cmdline/parse_line.h"
#include "cmdline/version.h"

namespace orv::cmdline {

std::optional<int> HandleWindowOptions(const WindowProgram& program, int argc, const char* const* argv) {
    CLI::App app(program.summary, program.name);
    app.set_help_flag("--help", "Print this help and exit");
    app.set_version_flag("--version", VersionText(program.name));
    // Anything else (Qt's own options among it) is for the window to ignore or read.
    app.allow_extras();
    app.footer(program.arguments);
    return ParseLine(app, argc, argv, WrongLine::Ignored);
}

}  // namespace orv::cmdline
