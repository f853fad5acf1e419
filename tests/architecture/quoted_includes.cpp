#include "tests/architecture/quoted_includes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace orv::architecture {

namespace {

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// A quote right after one of these opens a raw string literal.
bool isRawPrefix(std::string_view text, size_t quote) {
    size_t start = quote;
    while (start > 0 && isIdentifierChar(text[start - 1])) --start;
    constexpr std::array<std::string_view, 5> prefixes{"R", "LR", "uR", "UR", "u8R"};
    return std::ranges::find(prefixes, text.substr(start, quote - start)) != prefixes.end();
}

// An apostrophe inside a number (1'000, 0xFF'FF) separates digits and opens no character literal.
bool isDigitSeparator(std::string_view text, size_t apostrophe) {
    size_t start = apostrophe;
    while (start > 0 && (isIdentifierChar(text[start - 1]) || text[start - 1] == '\'' || text[start - 1] == '.')) --start;
    if (start == apostrophe) return false;
    const char first = text[start] == '.' && start + 1 < apostrophe ? text[start + 1] : text[start];
    return std::isdigit(static_cast<unsigned char>(first));
}

// The index of the raw string's closing quote (or the text's last character when it never
// closes), counting the lines it spans; npos when the quote opens no valid raw string.
size_t rawStringEnd(std::string_view text, size_t quote, int& line) {
    const size_t open = text.find('(', quote + 1);
    if (open == std::string_view::npos || open - quote - 1 > 16) return std::string_view::npos;
    const std::string_view delimiter = text.substr(quote + 1, open - quote - 1);
    if (std::ranges::any_of(delimiter, [](char c) { return isBlank(c) || c == '\n' || c == '\\' || c == ')'; }))
        return std::string_view::npos;
    const std::string closing = ")" + std::string(delimiter) + "\"";
    const size_t close = text.find(closing, open + 1);
    const size_t end = close == std::string_view::npos ? text.size() - 1 : close + closing.size() - 1;
    line += static_cast<int>(std::count(text.begin() + quote, text.begin() + end + 1, '\n'));
    return end;
}

// Reads the directive whose '#' is at `hash`; records it when it is a quoted include. Returns
// the index of the last character read.
size_t readDirective(std::string_view text, size_t hash, int line, std::vector<QuotedInclude>& found) {
    size_t at = hash + 1;
    while (at < text.size() && isBlank(text[at])) ++at;
    const size_t nameStart = at;
    while (at < text.size() && isIdentifierChar(text[at])) ++at;
    if (text.substr(nameStart, at - nameStart) != "include") return at - 1;
    while (at < text.size() && isBlank(text[at])) ++at;
    if (at >= text.size() || text[at] != '"') return at - 1;
    const size_t close = text.find_first_of("\"\n", at + 1);
    if (close == std::string_view::npos || text[close] != '"') return at - 1;
    found.push_back({line, std::string(text.substr(at + 1, close - at - 1))});
    return close;
}

}  // namespace

std::vector<QuotedInclude> quotedIncludes(std::string_view text) {
    enum class State { Code, LineComment, BlockComment, String, Character };
    std::vector<QuotedInclude> found;
    State state = State::Code;
    int line = 1;
    // Only white space so far on this line of code; a comment counts as a space, so a block
    // comment spanning lines leaves this as it was before the comment.
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '\n') {
            ++line;
            // A literal left open ends with its line, as the compiler ends it.
            if (state != State::BlockComment) state = State::Code;
            if (state == State::Code) lineStart = true;
            continue;
        }
        switch (state) {
        case State::LineComment:
            if (c == '\\' && next == '\n') {
                ++i;  // a spliced line goes on with the comment
                ++line;
            }
            break;
        case State::BlockComment:
            if (c == '*' && next == '/') {
                ++i;
                state = State::Code;
            }
            break;
        case State::String:
        case State::Character:
            if (c == '\\') {
                if (next == '\n') ++line;
                ++i;
            } else if (c == (state == State::String ? '"' : '\'')) {
                state = State::Code;
            }
            break;
        case State::Code:
            if (c == '\\' && next == '\n') {
                ++i;  // a spliced line is the same line
                ++line;
            } else if (c == '/' && next == '/') {
                ++i;
                state = State::LineComment;
            } else if (c == '/' && next == '*') {
                ++i;
                state = State::BlockComment;
            } else if (c == '#' && lineStart) {
                lineStart = false;
                i = readDirective(text, i, line, found);
            } else if (c == '"') {
                lineStart = false;
                const size_t rawEnd = isRawPrefix(text, i) ? rawStringEnd(text, i, line) : std::string_view::npos;
                if (rawEnd != std::string_view::npos) i = rawEnd;
                else state = State::String;
            } else if (c == '\'') {
                lineStart = false;
                if (!isDigitSeparator(text, i)) state = State::Character;
            } else if (!isBlank(c)) {
                lineStart = false;
            }
            break;
        }
    }
    return found;
}

}  // namespace orv::architecture
