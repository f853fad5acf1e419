/*
 * Makes any bytes storable as UTF-8 without NUL by writing invalid bytes and NUL as \xHH, doubling
 * a backslash only where a reader would take it for an escape. AsUtf8 leaves clean text untouched;
 * EscapeControls separately hexes control characters for a terminal. EscapeBytes marks every byte
 * first, because whether a backslash is doubled depends on the next byte's fate.
 */
#include "journal/text_escape.h"

#include <utf8.h>

#include <cctype>
#include <cstdio>
#include <vector>

namespace orv::journal {

namespace {

void AppendHex(std::string& out, unsigned char byte) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

// Which bytes of text need \xHH: those utf8cpp finds invalid (one at a time, then it
// resynchronises on the next byte), and NUL, which PostgreSQL's text refuses.
std::vector<bool> BytesToEscape(std::string_view text) {
    std::vector<bool> escape(text.size(), false);
    auto at = text.begin();
    // Restarting one past each invalid byte marks the bytes of a broken sequence separately: C3 28
    // marks only C3.
    while ((at = utf8::find_invalid(at, text.end())) != text.end()) {
        escape[static_cast<std::size_t>(at - text.begin())] = true;
        ++at;
    }
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\0') escape[i] = true;
    return escape;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

bool IsValidUtf8(std::string_view text) { return utf8::is_valid(text.begin(), text.end()); }

std::string EscapeBytes(std::string_view bytes) {
    const std::vector<bool> escape = BytesToEscape(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (escape[i]) {
            AppendHex(out, c);
            continue;
        }
        out += static_cast<char>(c);
        // A trailing backslash is never doubled. The bytes \x41 become \\x41, which reads back as
        // one backslash then "x41".
        if (c != '\\' || i + 1 == bytes.size()) continue;
        const bool readsAsEscape = bytes[i + 1] == '\\' || escape[i + 1] ||
                                   (bytes[i + 1] == 'x' && i + 3 < bytes.size() && IsHex(bytes[i + 2]) &&
                                    IsHex(bytes[i + 3]));
        if (readsAsEscape) out += '\\';
    }
    return out;
}

std::string AsUtf8(std::string_view text) {
    if (IsValidUtf8(text) && text.find('\0') == std::string_view::npos) return std::string(text);
    return EscapeBytes(text);
}

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A C1 control is C2 followed by 80..9F; both bytes are hexed, so U+0085 prints as
        // \xC2\x85, and the second byte is skipped.
        const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (c < 0x20 || c == 0x7F) {
            AppendHex(out, c);
        } else if (c1) {
            AppendHex(out, c);
            AppendHex(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace orv::journal
