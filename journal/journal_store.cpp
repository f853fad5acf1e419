#include "journal/journal_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sodium.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "journal/columns.h"
#include "journal/former_names.h"
#include "journal/text_escape.h"

namespace orv::journal {

namespace {

// IF NOT EXISTS lets this run on any file without harm; the time_utc index serves Read's since
// filter, and push_refused's key allows each entry at most one row per target.
std::string Schema() {
    return "CREATE TABLE IF NOT EXISTS entries(seq INTEGER PRIMARY KEY AUTOINCREMENT, " +
           ColumnDeclarations(Dialect::Sqlite) +
           ");"
           "CREATE INDEX IF NOT EXISTS entries_time ON entries(time_utc);"
           "CREATE TABLE IF NOT EXISTS push_marks(target TEXT PRIMARY KEY, seq INTEGER NOT NULL);"
           "CREATE TABLE IF NOT EXISTS push_refused(target TEXT NOT NULL, seq INTEGER NOT NULL,"
           " problem TEXT NOT NULL, PRIMARY KEY(target, seq));";
}

// The file's layout (PRAGMA user_version): 0 before the station job's columns.
constexpr int kSchemaVersion = 1;

std::optional<std::int64_t> SchemaVersion(SqliteDb& db) {
    auto version = db.Prepare("PRAGMA user_version");
    if (!version || version.Next() != SqliteStatement::Step::Row) return std::nullopt;
    return version.Integer(0);
}

// Tells a version-0 file that already has the table and needs new columns apart from a new file,
// which gets the whole schema from Schema.
bool HasEntries(SqliteDb& db) {
    auto table = db.Prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'entries'");
    return table && table.Next() == SqliteStatement::Step::Row;
}

// Brings an older file to kSchemaVersion, step by step, in one write transaction that
// another process opening the file at the same time waits for; a new file gets the
// whole schema at once. A current file is only read.
bool Migrate(SqliteDb& db) {
    const auto version = SchemaVersion(db);
    if (!version) return false;
    if (*version >= kSchemaVersion) return true;
    // BEGIN IMMEDIATE takes the write lock at once, so only one process migrates while another
    // waits under the busy_timeout set before Migrate runs.
    if (!db.Execute("BEGIN IMMEDIATE")) return false;
    const bool migrated = [&db] {
        const auto current = SchemaVersion(db);  // another process may have migrated it meanwhile
        if (!current) return false;
        if (*current >= kSchemaVersion) return true;
        // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so each column from
        // kFirstStationColumn on is added here with its SQLite declaration.
        if (*current < 1 && HasEntries(db)) {
            for (std::size_t i = kFirstStationColumn; i < kColumns.size(); ++i) {
                const std::string add = "ALTER TABLE entries ADD COLUMN " + std::string(kColumns[i].name) + " " +
                                        std::string(kColumns[i].sqlite);
                if (!db.Execute(add.c_str())) return false;
            }
        }
        // The version is stamped only after the tables and index exist, in the same transaction,
        // so any failure leaves the file at its old version.
        return db.Execute(Schema().c_str()) &&
               db.Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    }();
    // A failed COMMIT is rolled back too, so the transaction never stays open on this connection.
    if (!migrated || !db.Execute("COMMIT")) {
        db.Execute("ROLLBACK");
        return false;
    }
    return true;
}

std::string SelectColumns() { return "SELECT seq, " + ColumnNames(); }

// Entry columns start at index 1 because seq is selected first; a NULL column leaves its value
// unset.
StoredEntry RowEntry(const SqliteStatement& row) {
    ColumnValues values;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        const int column = static_cast<int>(i) + 1;  // after seq
        if (row.IsNull(column)) continue;
        if (kColumns[i].Integer())
            values[i] = row.Integer(column);
        else
            values[i] = row.Text(column);
    }
    return {row.Integer(0), EntryFromStoredValues(std::move(values))};
}

// Also false when the text is too short, which keeps every index read below in range.
bool Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (text.size() < at + count) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

}  // namespace

// Every text is made valid UTF-8 before the entry is built, then the kind and operation are mapped
// to their current names.
Entry EntryFromStoredValues(ColumnValues values) {
    for (ColumnValue& value : values)
        if (auto* text = std::get_if<std::string>(&value)) *text = AsUtf8(*text);
    Entry entry = EntryFromValues(values);
    entry.deviceKind = CurrentKindName(entry.deviceKind);
    entry.operation = CurrentOperationName(entry.operation);
    return entry;
}

// Accepts a date, a date with hours and minutes, or one with seconds, optionally ending in Z or z
// and joined by T, t or a space; the result always uses T. Since it is a prefix of the stored
// timeUtc format, Read can compare it as text. Fractions of a second and any other length are
// refused.
std::optional<std::string> NormaliseSince(std::string_view text) {
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    // YYYY-MM-DD, then optionally [T ]HH:MM, :SS
    if (!Digits(text, 0, 4) || text.size() < 10 || text[4] != '-' || !Digits(text, 5, 2) || text[7] != '-' ||
        !Digits(text, 8, 2))
        return std::nullopt;
    std::string normal(text.substr(0, 10));
    if (text.size() == 10) return normal;
    if ((text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !Digits(text, 11, 2) || text.size() < 16 ||
        text[13] != ':' || !Digits(text, 14, 2))
        return std::nullopt;
    normal += 'T';
    normal += text.substr(11, 5);
    if (text.size() == 16) return normal;
    if (text.size() != 19 || text[16] != ':' || !Digits(text, 17, 2)) return std::nullopt;
    normal += text.substr(16, 3);
    return normal;
}

// An empty file counts, since SQLite opens one as a new database; a read error or a header shorter
// than 16 bytes does not. O_NONBLOCK keeps a FIFO at the path from blocking the open.
bool LooksLikeJournal(const std::filesystem::path& file) {
    static constexpr char kMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char head[sizeof kMagic];
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    return got == 0 || (got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kMagic, sizeof head) == 0);
}

// Whole seconds go to gmtime_r, which needs no shared buffer, and the millisecond remainder fills
// the three digits after the point.
std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

// Makes a random version-4 UUID in lower case hex: 36 characters plus the NUL make 37. sodium_init
// returns 1 when it has already run, so only a negative result aborts.
std::string NewEntryId() {
    if (sodium_init() < 0) std::abort();  // no random source at all
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9],
                  bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

JournalStore::JournalStore(std::filesystem::path path_, mode_t fileMode_)
    : path(std::move(path_)), fileMode(fileMode_) {}

bool JournalStore::Fail(const std::string& what) {
    problem = what + " (" + path.string() + "): " + db.Error();
    return false;
}

bool JournalStore::Open() { return Prepare(true); }

bool JournalStore::OpenExisting() { return Prepare(false); }

bool JournalStore::Prepare(bool create) {
    std::lock_guard lock(guard);
    if (db.IsOpen()) return true;
    if (create) {
        // SQLite would create the file with its own permissions; a station journal
        // shared by the operators' group needs the group's write bit whatever the umask.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
        if (fd >= 0) {
            const bool set = ::fchmod(fd, fileMode) == 0;
            ::close(fd);
            if (!set) {
                problem = "cannot set the permissions of the journal " + path.string();
                return false;
            }
        } else if (errno != EEXIST) {
            problem = "cannot create the journal " + path.string() + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!db.Open(path, create)) return Fail("cannot open the journal");
    // A station appends for a whole shift: a small page cache keeps its memory flat
    // (SQLite's default grows to 2 MB as the file does); reads page in from the system.
    if (!db.Execute("PRAGMA busy_timeout = 5000") || !db.Execute("PRAGMA cache_size = -256") ||
        !db.Execute("PRAGMA journal_mode = WAL") ||
        !db.Execute("PRAGMA synchronous = FULL") || !Migrate(db)) {
        Fail("cannot prepare the journal");
        // Closing after a failed setup makes the next call try the whole preparation again.
        db.Close();
        return false;
    }
    problem.clear();
    return true;
}

namespace {

std::string InsertSql() {
    return "INSERT INTO entries(" + ColumnNames() + ") VALUES(" + Placeholders(Dialect::Sqlite) + ")";
}

}  // namespace

// The entry is copied so a missing id and time can be filled in; Reset lets AppendAll reuse one
// statement, and indexes start at 1 because SQLite parameters do.
bool JournalStore::Insert(SqliteStatement& insert, const Entry& given) {
    Entry entry = given;
    if (entry.id.empty()) entry.id = NewEntryId();
    if (entry.timeUtc.empty()) entry.timeUtc = UtcNow();
    const ColumnValues values = ValuesOf(entry);
    insert.Reset();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        if (const auto* text = std::get_if<std::string>(&values[i]))
            insert.Bind(index, EscapeBytes(*text));  // valid UTF-8 for every reader and the push's server
        else if (const auto* number = std::get_if<std::int64_t>(&values[i]))
            insert.Bind(index, *number);
        else
            insert.BindNull(index);
    }
    return insert.Next() == SqliteStatement::Step::Done;
}

bool JournalStore::Append(const Entry& given) {
    std::lock_guard lock(guard);
    if (!Prepare(true)) return false;
    auto insert = db.Prepare(InsertSql().c_str());
    // The statement is prepared again on every call; the insert counts only if the step reports
    // Done.
    if (!insert || !Insert(insert, given)) return Fail("cannot write the journal");
    problem.clear();
    return true;
}

// All entries go in under one transaction, so either all of them are written or none is; an empty
// span only commits.
bool JournalStore::AppendAll(std::span<const Entry> entries) {
    std::lock_guard lock(guard);
    if (!Prepare(true)) return false;
    if (!db.Execute("BEGIN IMMEDIATE")) return Fail("cannot write the journal");
    auto insert = db.Prepare(InsertSql().c_str());
    bool written = static_cast<bool>(insert);
    for (std::size_t i = 0; written && i < entries.size(); ++i) written = Insert(insert, entries[i]);
    if (!written || !db.Execute("COMMIT")) {
        Fail("cannot write the journal");
        db.Execute("ROLLBACK");
        return false;
    }
    problem.clear();
    return true;
}

// Steps until Done; an Error discards the rows gathered so far and returns nullopt.
std::optional<std::vector<StoredEntry>> JournalStore::Collect(SqliteStatement& statement) {
    std::vector<StoredEntry> entries;
    for (;;) {
        switch (statement.Next()) {
        case SqliteStatement::Step::Row:
            entries.push_back(RowEntry(statement));
            break;
        case SqliteStatement::Step::Done:
            return entries;
        case SqliteStatement::Step::Error:
            Fail("cannot read the journal");
            return std::nullopt;
        }
    }
}

std::optional<std::vector<StoredEntry>> JournalStore::Read(const EntryFilter& filter) {
    std::lock_guard lock(guard);
    if (!Prepare(false)) return std::nullopt;
    // An empty filter field switches its condition off. The device text matches part of the
    // instance or the whole vendor_product, ignoring case, and the operation matches under its
    // current and its former spelling.
    const std::string sql = SelectColumns() +
                            " FROM entries WHERE (?1 = '' OR time_utc >= ?1)"
                            " AND (?2 = '' OR instr(lower(instance), lower(?2)) > 0 OR lower(vendor_product) = lower(?2))"
                            " AND (?3 = '' OR operation IN (?3, ?4)) AND (?5 = '' OR job_name = ?5) ORDER BY seq";
    auto select = db.Prepare(sql.c_str());
    if (!select) {
        Fail("cannot read the journal");
        return std::nullopt;
    }
    select.Bind(1, std::string_view(filter.since));
    select.Bind(2, std::string_view(filter.device));
    const std::string operation = CurrentOperationName(filter.operation);
    select.Bind(3, std::string_view(operation));
    select.Bind(4, FormerOperationName(operation));
    select.Bind(5, std::string_view(filter.job));
    return Collect(select);
}

// Pages through entries after a given seq, in seq order and at most limit of them; a negative
// limit means no limit to SQLite.
std::optional<std::vector<StoredEntry>> JournalStore::After(std::int64_t after, int limit) {
    std::lock_guard lock(guard);
    if (!Prepare(false)) return std::nullopt;
    const std::string sql = SelectColumns() + " FROM entries WHERE seq > ? ORDER BY seq LIMIT ?";
    auto select = db.Prepare(sql.c_str());
    if (!select) {
        Fail("cannot read the journal");
        return std::nullopt;
    }
    select.Bind(1, after);
    select.Bind(2, static_cast<std::int64_t>(limit));
    return Collect(select);
}

// A target with no row gives 0, so its first push starts from the lowest seq.
std::optional<std::int64_t> JournalStore::PushMark(const std::string& target) {
    std::lock_guard lock(guard);
    if (!Prepare(false)) return std::nullopt;
    auto select = db.Prepare("SELECT seq FROM push_marks WHERE target = ?");
    if (!select) {
        Fail("cannot read the journal");
        return std::nullopt;
    }
    select.Bind(1, std::string_view(target));
    switch (select.Next()) {
    case SqliteStatement::Step::Row: return select.Integer(0);
    case SqliteStatement::Step::Done: return 0;
    case SqliteStatement::Step::Error: break;
    }
    Fail("cannot read the journal");
    return std::nullopt;
}

// Inserts the target's mark or replaces the stored one; unlike the appends, it leaves problem as
// it was on success.
bool JournalStore::SetPushMark(const std::string& target, std::int64_t seq) {
    std::lock_guard lock(guard);
    if (!Prepare(false)) return false;
    auto upsert = db.Prepare(
        "INSERT INTO push_marks(target, seq) VALUES(?, ?) ON CONFLICT(target) DO UPDATE SET seq = excluded.seq");
    if (!upsert) return Fail("cannot write the journal");
    upsert.Bind(1, std::string_view(target));
    upsert.Bind(2, seq);
    if (upsert.Next() != SqliteStatement::Step::Done) return Fail("cannot write the journal");
    return true;
}

// Only entries with a push_refused row for this target are returned, in seq order.
std::optional<std::vector<StoredEntry>> JournalStore::Refused(const std::string& target) {
    std::lock_guard lock(guard);
    if (!Prepare(false)) return std::nullopt;
    const std::string sql = SelectColumns() +
                            " FROM entries WHERE seq IN (SELECT seq FROM push_refused WHERE target = ?) ORDER BY seq";
    auto select = db.Prepare(sql.c_str());
    if (!select) {
        Fail("cannot read the journal");
        return std::nullopt;
    }
    select.Bind(1, std::string_view(target));
    return Collect(select);
}

// Deletes the settled seqs, inserts or updates the refused ones with their newest problem, and
// moves the mark, all inside one transaction. SetPushMark runs inside that transaction, and its
// Prepare finds the database already open.
bool JournalStore::RecordPush(const std::string& target, std::int64_t mark, std::span<const std::int64_t> settled,
                              std::span<const std::pair<std::int64_t, std::string>> refused) {
    std::lock_guard lock(guard);
    if (!Prepare(false)) return false;
    if (!db.Execute("BEGIN IMMEDIATE")) return Fail("cannot write the journal");
    const auto written = [&] {
        auto remove = db.Prepare("DELETE FROM push_refused WHERE target = ? AND seq = ?");
        auto add = db.Prepare(
            "INSERT INTO push_refused(target, seq, problem) VALUES(?, ?, ?)"
            " ON CONFLICT(target, seq) DO UPDATE SET problem = excluded.problem");
        if (!remove || !add) return false;
        for (const std::int64_t seq : settled) {
            remove.Reset();
            remove.Bind(1, std::string_view(target));
            remove.Bind(2, seq);
            if (remove.Next() != SqliteStatement::Step::Done) return false;
        }
        for (const auto& [seq, problem] : refused) {
            add.Reset();
            add.Bind(1, std::string_view(target));
            add.Bind(2, seq);
            add.Bind(3, std::string_view(problem));
            if (add.Next() != SqliteStatement::Step::Done) return false;
        }
        return true;
    }();
    // A failure anywhere, including in the mark or the COMMIT, rolls back every change, so
    // push_refused and push_marks never disagree.
    if (!written || !SetPushMark(target, mark) || !db.Execute("COMMIT")) {
        Fail("cannot write the journal");
        db.Execute("ROLLBACK");
        return false;
    }
    return true;
}

}  // namespace orv::journal
