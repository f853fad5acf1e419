#include "journal/journal_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace orv::journal {

JournalLocation LocateJournal(const std::function<std::optional<std::string>(const char*)>& getenv,
                              const std::filesystem::path& systemFolder) {
    const auto set = [&](const char* name) {
        auto value = getenv(name);
        return value && !value->empty() ? value : std::nullopt;
    };
    if (const auto file = set("ORVANE_JOURNAL")) return {*file, false, 0600};
    std::error_code error;
    if (std::filesystem::is_directory(systemFolder, error) && ::access(systemFolder.c_str(), W_OK | X_OK) == 0)
        return {systemFolder / "journal.sqlite", true, 0660};
    std::filesystem::path state;
    if (const auto xdg = set("XDG_STATE_HOME"); xdg && std::filesystem::path(*xdg).is_absolute())
        state = *xdg;
    else
        state = std::filesystem::path(set("HOME").value_or("/")) / ".local" / "state";
    return {state / "orvane" / "journal.sqlite", false, 0600};
}

JournalLocation LocateJournal() {
    return LocateJournal([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    });
}

std::unique_ptr<JournalStore> OpenStationJournal(const JournalLocation& location) {
    // The system-wide folder is the package's (or the administrator's); a per-user
    // one, and every missing folder above it, is this user's alone (0700, as XDG asks
    // of its base folders) whatever the umask. mkdir never makes it wider than 0700,
    // and chmod then fills in what a stricter umask took.
    if (!location.systemWide) {
        std::filesystem::path folder;
        for (const auto& part : location.file.parent_path()) {
            folder /= part;
            if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);
        }
    }
    return std::make_unique<JournalStore>(location.file, location.fileMode);
}

}  // namespace orv::journal
