// A settings file's "KEY = VALUE" lines, and its text read safely: only a regular file of at most kMaxSettingsBytes
// (never through a symbolic link, never waiting on a FIFO).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::journal {

// Larger than any sensible settings file; a bigger one is refused, not read.
inline constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// The text; nothing with problem when it cannot be read. An absent file sets absent
// (and problem) so that a caller may take it as empty settings.
std::optional<std::string> ReadSettingsText(const std::filesystem::path& file, std::string& problem, bool& absent);

// One "KEY = VALUE" line, both sides trimmed; line is the whole trimmed line.
struct SettingLine {
    int number = 0;
    std::string key;
    std::string value;
    std::string line;
};
// The text's settings, skipping blank lines and '#' comments; nothing with problem
// ("line N: expected KEY = VALUE") for a line without '='.
std::optional<std::vector<SettingLine>> SettingLines(std::string_view text, std::string& problem);

}  // namespace orv::journal
