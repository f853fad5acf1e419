// Copies the station's new journal entries, exactly once, into a shared PostgreSQL
// table. Each batch is inserted in one transaction with ON CONFLICT (id) DO NOTHING
// and the local "pushed up to" mark moves only after the server committed it: an
// interrupted push resumes at the mark, and an entry the server already holds is
// never written twice. An entry whose data the server refuses (a constraint, a
// trigger, an encoding) is rolled back to its own savepoint, so the rest of the batch
// lands; the mark passes it, but it is kept on the station's refused list, reported
// and tried again at every push until the server takes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_store.h"
#include "journal/settings_file.h"

namespace orv::journal {

inline constexpr const char* kJournalSettingsFile = "/etc/orvane/journal.conf";
inline constexpr const char* kServerTable = "orvane_journal";

struct PushSettings {
    std::string connection;  // a libpq connection string; may hold a password: never shown
};

// journal.conf: "KEY = VALUE" lines, blank lines and '#' comments; the key is push.
// Nothing with problem ("line N: ...") when the text is malformed.
std::optional<PushSettings> ParseJournalSettings(std::string_view text, std::string& problem);
// The file's settings; an absent file gives empty settings. Only a regular file of at
// most kMaxSettingsBytes is read (never through a symbolic link, never waiting on a
// FIFO).
std::optional<PushSettings> ReadJournalSettings(const std::filesystem::path& file, std::string& problem);

// An entry the server refused, with its reason.
struct Refusal {
    std::string id;
    std::string problem;
};

struct PushReport {
    bool ok = false;
    std::string target;   // user@host:port/database, without a password
    std::uint64_t copied = 0;        // rows the server did not have
    std::uint64_t alreadyThere = 0;  // rows it had from an earlier, interrupted push
    std::vector<Refusal> refused;    // entries still refused after this push
    std::string problem;             // libpq's or the journal's reason, password masked
};

PushReport PushJournal(JournalStore& store, const std::string& connection, int batchSize = 500);

}  // namespace orv::journal
