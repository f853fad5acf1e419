// The station's journal: one SQLite file in write-ahead-log mode with every commit
// synced (synchronous=FULL), so a crash or power loss loses at most the entry being
// written and never damages the file. Several programs may append at once, and several
// threads through one store.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "journal/columns.h"
#include "journal/journal.h"
#include "journal/sqlite_db.h"

namespace orv::journal {

struct EntryFilter {
    std::string since;      // normalised time (NormaliseSince); empty: from the start
    std::string device;     // part of the instance identifier, or "vvvv:pppp"; any case
    std::string operation;  // exact operation name, today's or a former one
    std::string job;        // exact station job name; empty: any entry
};

struct StoredEntry {
    std::int64_t seq = 0;  // the local row number, increasing in append order
    Entry entry;
};

// An entry from a journal's stored values: every text as valid UTF-8 (an older
// version may have stored raw bytes, text_escape.h) and today's names
// (former_names.h).
Entry EntryFromStoredValues(ColumnValues values);

// "2026-12-15", "2026-12-15T10:30", "2026-12-15 10:30:05" and the like, UTC, made
// comparable with stored times; nothing when the text is not such a time.
std::optional<std::string> NormaliseSince(std::string_view text);

// Whether file is empty or starts as an SQLite database does; reads its first bytes
// only (never waiting on a FIFO).
bool LooksLikeJournal(const std::filesystem::path& file);

// The current UTC time as stored, "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string UtcNow();

// A random identifier (UUID version 4 text), unique across stations.
std::string NewEntryId();

class JournalStore : public Journal {
public:
    // fileMode: the permissions a new journal file is created with.
    explicit JournalStore(std::filesystem::path path, mode_t fileMode = 0600);

    // Opens the file, creating it when absent; Append opens on demand as well.
    bool Open();
    // Opens an existing file without creating anything.
    bool OpenExisting();

    bool Append(const Entry& entry) override;
    // Every entry in one transaction: all of them or none (an import, a test's journal).
    bool AppendAll(std::span<const Entry> entries);
    std::string Problem() const override {
        std::lock_guard lock(guard);
        return problem;
    }

    std::optional<std::vector<StoredEntry>> Read(const EntryFilter& filter);
    // Up to limit entries with seq above after, in order.
    std::optional<std::vector<StoredEntry>> After(std::int64_t after, int limit);

    // The last seq copied to a push target (0 when none), and its update.
    std::optional<std::int64_t> PushMark(const std::string& target);
    bool SetPushMark(const std::string& target, std::int64_t seq);

    // Entries at or below the mark that the target's server refused, in order.
    std::optional<std::vector<StoredEntry>> Refused(const std::string& target);
    // After the server committed a batch, in one local transaction: the mark moves to
    // mark, the entries settled (the server took them) leave the refused list and the
    // refused ones join it with the server's reason.
    bool RecordPush(const std::string& target, std::int64_t mark, std::span<const std::int64_t> settled,
                    std::span<const std::pair<std::int64_t, std::string>> refused);

    const std::filesystem::path& Path() const { return path; }

private:
    bool Prepare(bool create);
    bool Insert(SqliteStatement& insert, const Entry& given);
    bool Fail(const std::string& what);
    std::optional<std::vector<StoredEntry>> Collect(SqliteStatement& statement);

    std::filesystem::path path;
    mode_t fileMode;
    mutable std::recursive_mutex guard;  // the connection and problem
    SqliteDb db;
    std::string problem;
};

}  // namespace orv::journal
