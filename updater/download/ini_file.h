// A small reader of the updater's settings file ("rovaruzo.ini"): "[SECTION]" lines,
// "KEY=VALUE" lines, comments starting with ';' or '#'. Section and key names match
// without regard to case; values are trimmed of surrounding blanks.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

inline constexpr const char* kSettingsFileName = "rovaruzo.ini";

class IniFile {
public:
    // Reads the file; a missing or unreadable file reads as empty.
    static IniFile Load(const std::string& path);
    static IniFile Parse(std::string_view text);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

private:
    // Keyed by "SECTION\nKEY", upper-cased; the first of repeated keys wins.
    std::map<std::string, std::string, std::less<>> values;
};

}  // namespace orv
