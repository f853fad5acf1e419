/*
 * Wraps one SQLite connection and its prepared statements as move-only owners. Each destructor
 * finalizes or closes its handle, and a moved-from object holds null handles, so only one owner
 * releases them. Failures come back as false, an empty statement or Error()'s text.
 */
#include "journal/sqlite_db.h"

#include <sqlite3.h>

#include <utility>

namespace orv::journal {

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db(std::exchange(other.db, nullptr)), statement(std::exchange(other.statement, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The current statement is finalized before taking the other's so it is not leaked;
        // finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        db = std::exchange(other.db, nullptr);
        statement = std::exchange(other.statement, nullptr);
    }
    return *this;
}

void SqliteStatement::Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view's storage may end right after the
    // call.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement, index, value); }

void SqliteStatement::BindNull(int index) { sqlite3_bind_null(statement, index); }

SqliteStatement::Step SqliteStatement::Next() {
    switch (sqlite3_step(statement)) {
    case SQLITE_ROW: return Step::Row;
    case SQLITE_DONE: return Step::Done;
    default: return Step::Error;
    }
}

// Reset alone keeps earlier bindings; clearing them too makes each reuse start with NULL
// parameters.
void SqliteStatement::Reset() {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

std::string SqliteStatement::Text(int column) const {
    const auto* text = sqlite3_column_text(statement, column);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::int64_t SqliteStatement::Integer(int column) const { return sqlite3_column_int64(statement, column); }

int SqliteStatement::Columns() const { return sqlite3_column_count(statement); }

bool SqliteStatement::IsNull(int column) const { return sqlite3_column_type(statement, column) == SQLITE_NULL; }

SqliteDb::~SqliteDb() { Close(); }

SqliteDb::SqliteDb(SqliteDb&& other) noexcept
    : db(std::exchange(other.db, nullptr)), openError(std::move(other.openError)) {}

SqliteDb& SqliteDb::operator=(SqliteDb&& other) noexcept {
    if (this != &other) {
        Close();
        db = std::exchange(other.db, nullptr);
        openError = std::move(other.openError);
    }
    return *this;
}

bool SqliteDb::Open(const std::filesystem::path& path, bool create) {
    return OpenWith(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW);
}

bool SqliteDb::OpenReadOnly(const std::filesystem::path& path) {
    return OpenWith(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
}

bool SqliteDb::OpenWith(const std::filesystem::path& path, int flags) {
    Close();
    // A failed open can still return a handle carrying the message, so it is read before Close
    // releases it; a null handle means allocation failed.
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) == SQLITE_OK) return true;
    openError = db ? sqlite3_errmsg(db) : "out of memory";
    Close();
    return false;
}

void SqliteDb::Close() {
    sqlite3_close_v2(db);
    db = nullptr;
}

bool SqliteDb::Execute(const char* sql) {
    return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

SqliteStatement SqliteDb::Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return {};
    return SqliteStatement(db, statement);
}

std::int64_t SqliteDb::LastRowId() const { return sqlite3_last_insert_rowid(db); }

// After a failed open db is null and the saved open error answers; while open, SQLite's message
// for the last call.
std::string SqliteDb::Error() const { return db ? sqlite3_errmsg(db) : openError; }

}  // namespace orv::journal
