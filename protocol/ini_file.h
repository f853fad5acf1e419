// A small reader of the updater's settings file ("rovaruzo.ini"): "[SECTION]" lines,
// "KEY=VALUE" lines, comments starting with ';' or '#'. Section and key names match
// without regard to case; values are trimmed of surrounding blanks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

inline constexpr const char* kSettingsFileName = "rovaruzo.ini";
// A settings file larger than this is not read.
inline constexpr std::uint64_t kSettingsFileLimit = 1024 * 1024;

struct IniLoad;

class IniFile {
public:
    // Reads the file. A missing file, or one that cannot be opened, reads as empty.
    static IniLoad Load(const std::string& path);
    static IniFile Parse(std::string_view text);

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

private:
    // Keyed by "SECTION\nKEY", upper-cased; the first of repeated keys wins.
    std::map<std::string, std::string, std::less<>> values;
};

struct IniLoad {
    IniFile file;
    // Why a file that is there was not read (not an ordinary file, larger than
    // kSettingsFileLimit, changed or failed while it was read); file is then empty.
    std::optional<std::string> refusal;
};

}  // namespace orv
