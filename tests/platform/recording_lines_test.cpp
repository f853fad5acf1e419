// A recording's lines as text: strings escaped, values and whole lines written byte for
// byte as nlohmann::json's dump writes them (no indent, no ensure_ascii, each byte that
// is not UTF-8 replaced), which the recordings made before them were written with.
#include <gtest/gtest.h>

#include <errno.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/record/json_line.h"
#include "platform/record/recording.h"
#include "tests/support/temp_folder.h"

namespace orv::platform::record {
namespace {

using nlohmann::ordered_json;

std::string LibraryDump(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::string Escaped(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

// The bytes of text in hex, to name a case.
std::string HexOf(std::string_view text) {
    return Hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::vector<std::string> Lines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

TEST(RecordingLines, StringsAreEscapedAsTheJsonLibraryEscapesThem) {
    using namespace std::string_literals;
    const std::string kReplacement = "\xEF\xBF\xBD";
    const struct {
        std::string text, escaped;
    } cases[] = {
        {"", R"("")"},
        {"/dev/hidraw3#2", R"("/dev/hidraw3#2")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"C:\\dev", R"("C:\\dev")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"\0\x01\x0b\x1f"s, R"("\u0000\u0001\u000b\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
        {"\xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF", "\"\xF0\x9D\x84\x9E \xF4\x8F\xBF\xBF\""},  // U+1D11E, U+10FFFF
        // A byte that cannot start a sequence: a continuation byte, an overlong lead, past F4.
        {"a\x80z", "\"a" + kReplacement + "z\""},
        {"\xC0\xAF", "\"" + kReplacement + kReplacement + "\""},
        {"\xFF", "\"" + kReplacement + "\""},
        // A sequence broken off: the byte that broke it is read again on its own.
        {"\xE2\x82z", "\"" + kReplacement + "z\""},
        {"\xC3\xC3\xA9", "\"" + kReplacement + "\xC3\xA9\""},
        {"\xE0\x80\x80", "\"" + kReplacement + kReplacement + kReplacement + "\""},  // overlong
        {"\xED\xA0\x80", "\"" + kReplacement + kReplacement + kReplacement + "\""},  // a surrogate
        {"\xF4\x90\x80\x80", "\"" + kReplacement + kReplacement + kReplacement + kReplacement + "\""},
        // Cut short at the end: one replacement for what was begun.
        {"ok\xF0\x9D\x84", "\"ok" + kReplacement + "\""},
        {"\"\xE2\"", "\"\\\"" + kReplacement + "\\\"\""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(Escaped(row.text), row.escaped) << HexOf(row.text);
        EXPECT_EQ(Escaped(row.text), LibraryDump(row.text));
    }
}

// Every string of up to four bytes drawn from the bytes at the edges of each escape and
// of each UTF-8 range.
TEST(RecordingLines, ShortStringsOfEdgeBytesMatchTheJsonLibrary) {
    const std::vector<char> edges{'\x00', '\x08', '\x0a', '\x1f', ' ',    '"',    '\\',   'A',    '\x7f', '\x80',
                                  '\x8f', '\x90', '\x9f', '\xa0', '\xbf', '\xc0', '\xc1', '\xc2', '\xdf', '\xe0',
                                  '\xe1', '\xec', '\xed', '\xef', '\xf0', '\xf3', '\xf4', '\xf5', '\xff'};
    std::size_t compared = 0;
    std::string text;
    const auto visit = [&](auto& self, std::size_t length) -> void {
        EXPECT_EQ(Escaped(text), LibraryDump(text)) << HexOf(text);
        ++compared;
        if (length == 4) return;
        for (const char byte : edges) {
            text.push_back(byte);
            self(self, length + 1);
            text.pop_back();
        }
    };
    visit(visit, 0);
    EXPECT_EQ(compared, 1 + 29 + 29 * 29 + 29 * 29 * 29 + 29 * 29 * 29 * 29);
}

TEST(RecordingLines, HexIsTwoLowerCaseDigitsAByte) {
    std::vector<std::uint8_t> every(256);
    std::string expected;
    for (int byte = 0; byte < 256; ++byte) {
        every[static_cast<std::size_t>(byte)] = static_cast<std::uint8_t>(byte);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        expected += digits;
    }
    EXPECT_EQ(Hex(every), expected);
    EXPECT_EQ(Hex({}), "");
}

// Every kind of value in one line, against the library's dump of the same object.
TEST(RecordingLines, FieldsOfEveryKindMatchTheJsonLibrary) {
    const std::vector<std::uint8_t> report{0x00, 0x5a, 0xff};
    std::vector<std::uint8_t> reply{0x81, 0x0f};
    std::string line = "{";
    AppendFields(line, {{"null", Value()},
                        {"text", std::string("a\"b")},
                        {"word", std::string_view("ok")},
                        {"literal", "failed"},
                        {"yes", true},
                        {"no", false},
                        {"zero", 0},
                        {"negative", std::numeric_limits<std::int64_t>::min()},
                        {"largest", std::numeric_limits<std::int64_t>::max()},
                        {"unsigned", std::numeric_limits<std::uint64_t>::max()},
                        {"short", std::uint16_t{0x5023}},
                        {"left out", Value::LeftOut()},
                        {"bytes", std::span<const std::uint8_t>(report)},
                        {"read", std::span<std::uint8_t>(reply)},
                        {"none", std::span<const std::uint8_t>()}});
    line += "}";
    ordered_json expected;
    expected["null"] = nullptr;
    expected["text"] = "a\"b";
    expected["word"] = "ok";
    expected["literal"] = "failed";
    expected["yes"] = true;
    expected["no"] = false;
    expected["zero"] = 0;
    expected["negative"] = std::numeric_limits<std::int64_t>::min();
    expected["largest"] = std::numeric_limits<std::int64_t>::max();
    expected["unsigned"] = std::numeric_limits<std::uint64_t>::max();
    expected["short"] = 0x5023;
    expected["bytes"] = "005aff";
    expected["read"] = "810f";
    expected["none"] = "";
    EXPECT_EQ(line, LibraryDump(expected));

    std::string empty = "{";
    AppendFields(empty, {{"left out", Value::LeftOut()}});
    EXPECT_EQ(empty + "}", LibraryDump(ordered_json::object()));
}

// The header and an event line whole, with their time, kind and newline.
TEST(RecordingLines, HeaderAndEventLinesAsTheJsonLibraryWritesThem) {
    test::TempFolder folder{"orv-record"};
    const auto file = folder.path / "run.jsonl";
    std::string why;
    const auto recording = Recording::Create(file.string(), why);
    ASSERT_TRUE(recording) << why;
    const std::vector<std::uint8_t> report(65, 0xA5);
    recording->Event("write", {{"node", "/dev/hidraw\xFF"}, {"bytes", std::span<const std::uint8_t>(report)},
                               {"status", "ok"}, {"timeout_ms", std::int64_t{1000}}});
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 2u);

    const ordered_json header = ordered_json::parse(lines[0]);
    EXPECT_EQ(lines[0], LibraryDump(header));
    EXPECT_EQ(header.begin().key(), "recording");
    const ordered_json event = ordered_json::parse(lines[1]);
    ordered_json expected;
    expected["t_us"] = event["t_us"];
    expected["ev"] = "write";
    expected["node"] = "/dev/hidraw\xFF";
    expected["bytes"] = Hex(report);
    expected["status"] = "ok";
    expected["timeout_ms"] = 1000;
    EXPECT_EQ(lines[1], LibraryDump(expected));
}

// A program started under a name that is not UTF-8 still gets its recording.
TEST(RecordingLines, AProgramNameThatIsNotUtf8IsReplacedInTheHeader) {
    test::TempFolder folder{"orv-record"};
    char oddName[] = "or\xFFvane";
    char* const name = program_invocation_short_name;
    program_invocation_short_name = oddName;
    std::string why;
    const auto recording = Recording::Create((folder.path / "run.jsonl").string(), why);
    program_invocation_short_name = name;
    ASSERT_TRUE(recording) << why;
    const auto lines = Lines(folder.path / "run.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(ordered_json::parse(lines[0])["program"], "or\xEF\xBF\xBDvane");
}

}  // namespace
}  // namespace orv::platform::record
