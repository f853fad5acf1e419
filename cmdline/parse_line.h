// A program's command line as CLI11 parses it for every program but orvane: --help and
// --version print their text and end the program with status 0; a wrong line is either
// ignored (the windowed programs leave other arguments to Qt) or said on standard error
// as "<program>: <problem> (see --help)", ending the program with status 2.
#pragma once

#include <optional>
#include <string_view>

#include <CLI/CLI.hpp>

namespace orv::cmdline {

enum class WrongLine { Ignored, Refused };

// The exit status of a wrong command line.
inline constexpr int kUsageStatus = 2;

// Says problem under the program's name on standard error; returns kUsageStatus.
int Usage(std::string_view program, std::string_view problem);

// Parses argv into app, named as the program. nullopt: the program goes on; otherwise
// the status it ends with.
std::optional<int> ParseLine(CLI::App& app, int argc, const char* const* argv, WrongLine wrong);

}  // namespace orv::cmdline
