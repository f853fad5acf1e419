// The journal's stored form of any bytes and the terminal form of its texts.
#include <gtest/gtest.h>

#include <string>

#include "journal/text_escape.h"

namespace orv::journal {
namespace {

using namespace std::string_literals;

// Reads the stored form back as the README says: "\\" one backslash, "\xHH" the
// byte, any other backslash itself.
std::string ReadBack(std::string_view stored) {
    std::string bytes;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] == '\\' && i + 1 < stored.size() && stored[i + 1] == '\\') {
            bytes += '\\';
            ++i;
        } else if (stored[i] == '\\' && i + 3 < stored.size() && stored[i + 1] == 'x' &&
                   std::isxdigit(static_cast<unsigned char>(stored[i + 2])) &&
                   std::isxdigit(static_cast<unsigned char>(stored[i + 3]))) {
            bytes += static_cast<char>(std::stoi(std::string(stored.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            bytes += stored[i];
        }
    }
    return bytes;
}

TEST(TextEscape, InvalidBytesAreEscapedReversiblyAndValidTextStaysAsItIs) {
    const std::pair<std::string, std::string> cases[] = {
        {"app.rom", "app.rom"},
        {"ünïcode €.rom", "ünïcode €.rom"},
        {"USB\\VID_1AAD&PID_0001\\A1", "USB\\VID_1AAD&PID_0001\\A1"},
        {"fw\xFF.rom", "fw\\xFF.rom"},
        {"\xC3(", "\\xC3("},                    // a lead byte without its continuation
        {"\xE2\x82", "\\xE2\\x82"},             // cut short
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},    // a surrogate
        {"\xC0\xAF", "\\xC0\\xAF"},             // overlong
        {"a\0b"s, "a\\x00b"},
        // A backslash doubles only where it would read as an escape.
        {"C:\\x41", "C:\\\\x41"},
        {"\\\\", "\\\\\\"},
        {"\\\xFF", "\\\\\\xFF"},
        {"\\xZZ", "\\xZZ"},
        {"\\x4", "\\x4"},
        {"end\\", "end\\"},
    };
    for (const auto& [bytes, stored] : cases) {
        EXPECT_EQ(EscapeBytes(bytes), stored);
        EXPECT_TRUE(IsValidUtf8(EscapeBytes(bytes))) << stored;
        EXPECT_EQ(ReadBack(EscapeBytes(bytes)), bytes) << stored;
        // What an older version stored raw reads as the same stored form.
        if (!IsValidUtf8(bytes) || bytes.find('\0') != std::string::npos) {
            EXPECT_EQ(AsUtf8(bytes), stored);
        }
    }
    EXPECT_EQ(AsUtf8("C:\\x41"), "C:\\x41") << "valid text is taken as it is";
}

TEST(TextEscape, ControlCharactersReachNoTerminal) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain ü", "plain ü"},
        {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"a\tb\r\n", "a\\x09b\\x0D\\x0A"},
        {"del\x7f", "del\\x7F"},
        {"csi\xC2\x9B" "2J", "csi\\xC2\\x9B2J"},  // U+009B, the one-character CSI
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(EscapeControls(text), shown);
}

}  // namespace
}  // namespace orv::journal
