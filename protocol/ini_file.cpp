/*
 * Reads the settings file as INI text and looks values up by section and key. Load checks the file
 * through RegularFile (opened, ordinary, within kSettingsFileLimit, unchanged during the read) and
 * only then passes the whole text to Parse; a refused file gives an empty IniFile plus a message.
 * Parse walks the text line by line, tracks the current section, and stores each KEY=VALUE under
 * Key's upper-cased form, which Get rebuilds for the lookup.
 */
#include "protocol/ini_file.h"

#include <algorithm>
#include <cctype>

#include "platform/regular_file.h"

namespace orv {

namespace {

std::string_view Trim(std::string_view text) {
    // '\r' counts as blank so CR LF line ends lose their CR once lines are split at '\n'.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string Key(std::string_view section, std::string_view key) {
    // Parsed lines never hold '\n', so it keeps section and key apart: section A with key BC and
    // section AB with key C give different keys.
    std::string joined = std::string(Trim(section)) + '\n' + std::string(Trim(key));
    std::transform(joined.begin(), joined.end(), joined.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return joined;
}

}  // namespace

IniLoad IniFile::Load(const std::string& path) {
    RegularFile file(path);
    // A file that cannot be opened gives an empty IniFile with no refusal.
    if (file.Status() == FileStatus::CannotOpen) return {};
    const auto refused = [&](const std::string& why) {
        return IniLoad{{}, "The settings file \"" + path + "\" " + why +
                               "\r\nFlashwick starts with its default settings."};
    };
    if (file.Status() == FileStatus::NotRegular) return refused("is not an ordinary file.");
    if (file.Size() > kSettingsFileLimit) return refused("is larger than 1 MiB.");
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    switch (file.ReadAll({reinterpret_cast<std::uint8_t*>(text.data()), text.size()})) {
    case FileStatus::Ok:
        return {Parse(text), std::nullopt};
    case FileStatus::Changed:
        return refused("changed while it was read.");
    default:
        return refused("cannot be read: " + file.Error());
    }
}

IniFile IniFile::Parse(std::string_view text) {
    IniFile file;
    std::string section;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // An unclosed '[' or "[]" clears the section, so the following keys are dropped until
            // the next named section.
            section = close == std::string_view::npos ? std::string() : std::string(line.substr(1, close - 1));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || section.empty()) continue;
        // emplace does not replace an existing entry, so the first of repeated keys keeps its
        // value.
        file.values.emplace(Key(section, line.substr(0, equals)), std::string(Trim(line.substr(equals + 1))));
    }
    return file;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const auto found = values.find(Key(section, key));
    if (found == values.end()) return std::nullopt;
    return found->second;
}

}  // namespace orv
