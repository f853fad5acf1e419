// A job file's text to a TOML table, or the line and reason it is refused. The text
// must hold at most kJobFileLimit bytes, no NUL byte and valid UTF-8.
//
// toml++ 3.3 asks its whitespace table about characters beyond ASCII where they stand
// outside texts and comments, and most of them reach an unreachable point there
// (undefined behaviour). TOML takes such characters in texts and comments only, so the
// text is first parsed with each of them replaced by '~', which TOML takes nowhere else
// either; only a text that parses so is parsed as it is. The one other place, a
// multi-line basic text ("""), is not taken at all: a job's texts are on one line.
#pragma once

#include <toml++/toml.h>

#include <string>
#include <string_view>
#include <variant>

namespace orv::engine::station {

struct SyntaxProblem {
    int line = 0;  // 0: the file as a whole
    std::string problem;
};

std::variant<toml::table, SyntaxProblem> ParseJobSyntax(std::string_view text);

// The problem of a file larger than kJobFileLimit.
std::string TooLargeProblem();

}  // namespace orv::engine::station
