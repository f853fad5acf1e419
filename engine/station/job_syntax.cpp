/*
 * Turns a job file's text into a TOML table, or into a problem with its line. Byte checks for
 * size, NUL, UTF-8 and triple quotes come first. Then a copy with every non-ASCII character turned
 * into '~' is parsed, so toml++ never meets such a character outside a text or comment. Only when
 * that copy parses is the real text parsed and returned. A copy error that falls exactly on a
 * replaced character is reported in the job's own words instead of toml++'s.
 */
#include "engine/station/job_syntax.h"

#include <utf8.h>

#include <algorithm>
#include <set>
#include <utility>

#include "engine/station/job.h"

namespace orv::engine::station {

namespace {

int LineAt(std::string_view text, std::size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Line and column (in characters, from 1) as the parser counts them.
using Place = std::pair<std::uint32_t, std::uint32_t>;

// The UTF-8 text with every character beyond ASCII as '~', and the places of those.
std::string AsciiStandIn(std::string_view text, std::set<Place>& replaced) {
    std::string copy;
    Place place{1, 1};
    for (auto at = text.begin(); at != text.end();) {
        const auto start = at;
        // The unchecked decoder is used because ParseJobSyntax has already refused invalid UTF-8
        // before calling this.
        const std::uint32_t character = utf8::unchecked::next(at);
        if (character == '\n') {
            copy += '\n';
            place = {place.first + 1, 1};
            continue;
        }
        if (character < 0x80) {
            copy += *start;
        } else {
            copy += '~';
            replaced.insert(place);
        }
        // The column advances once per character, so a multi-byte character takes one column, like
        // the single '~' that stands in for it in the copy.
        ++place.second;
    }
    return copy;
}

SyntaxProblem ProblemOf(const toml::parse_error& error) {
    return {static_cast<int>(error.source().begin.line), std::string(error.description())};
}

}  // namespace

std::string TooLargeProblem() { return "the file is larger than " + std::to_string(kJobFileLimit / 1024) + " KiB"; }

std::variant<toml::table, SyntaxProblem> ParseJobSyntax(std::string_view text) {
    if (text.size() > kJobFileLimit) return SyntaxProblem{0, TooLargeProblem()};
    if (const auto nul = text.find('\0'); nul != std::string_view::npos)
        return SyntaxProblem{LineAt(text, nul), "the file holds a NUL byte; a job file is text"};
    if (const auto bad = utf8::find_invalid(text.begin(), text.end()); bad != text.end())
        return SyntaxProblem{LineAt(text, static_cast<std::size_t>(bad - text.begin())),
                             "the file is not valid UTF-8 text"};
    if (const auto triple = text.find("\"\"\""); triple != std::string_view::npos)
        return SyntaxProblem{LineAt(text, triple), "\"\"\" (a text over several lines) is not taken; a job's texts "
                                                   "are on one line"};
    // A leading byte order mark is the parser's to skip.
    const bool marked = text.starts_with("\xEF\xBB\xBF");
    std::set<Place> replaced;
    const std::string standIn = (marked ? "\xEF\xBB\xBF" : "") + AsciiStandIn(text.substr(marked ? 3 : 0), replaced);
    try {
        (void)toml::parse(standIn);
    } catch (const toml::parse_error& error) {
        const auto& at = error.source().begin;
        // An error exactly where a '~' replaced a character means that character stood outside a
        // text or comment.
        if (replaced.count({at.line, at.column}))
            return SyntaxProblem{static_cast<int>(at.line),
                                 "a character beyond ASCII outside quotes; only texts and comments may hold one"};
        return ProblemOf(error);
    }
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        return ProblemOf(error);
    }
}

}  // namespace orv::engine::station
