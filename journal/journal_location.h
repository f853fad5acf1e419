// Where a station keeps its journal. ORVANE_JOURNAL, when set, names the file. Else a
// production line's station uses the system-wide /var/lib/orvane/journal.sqlite when
// that folder exists and this user may write it (the package creates it for the
// operators' group); else the per-user $XDG_STATE_HOME/orvane/journal.sqlite
// (default ~/.local/state/orvane/journal.sqlite).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "journal/journal_store.h"

namespace orv::journal {

struct JournalLocation {
    std::filesystem::path file;
    bool systemWide = false;
    mode_t fileMode = 0600;  // system-wide: 0660, for the operators' group
};

inline constexpr const char* kSystemJournalFolder = "/var/lib/orvane";

// getenv stands in for the environment (tests give their own).
JournalLocation LocateJournal(const std::function<std::optional<std::string>(const char*)>& getenv,
                              const std::filesystem::path& systemFolder = kSystemJournalFolder);
// LocateJournal over the process's environment.
JournalLocation LocateJournal();

// The store at the location; a per-user folder, and each missing one above it, is
// created 0700 whatever the umask.
std::unique_ptr<JournalStore> OpenStationJournal(const JournalLocation& location);

}  // namespace orv::journal
