// A small RAII wrapper over SQLite's C API: one connection, prepared statements, and
// failures as return values carrying SQLite's own message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orv::journal {

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement) : db(db), statement(statement) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    explicit operator bool() const { return statement != nullptr; }

    // Parameters are 1-based; an empty optional binds NULL.
    void Bind(int index, std::string_view text);
    void Bind(int index, std::int64_t value);
    void BindNull(int index);

    enum class Step { Row, Done, Error };
    Step Next();
    void Reset();

    std::string Text(int column) const;  // NULL gives ""
    std::int64_t Integer(int column) const;
    bool IsNull(int column) const;
    int Columns() const;

private:
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
};

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(SqliteDb&& other) noexcept;
    SqliteDb& operator=(SqliteDb&& other) noexcept;
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (creating when create is set) the file; false with Error() otherwise.
    bool Open(const std::filesystem::path& path, bool create);
    // Opens an existing file for reading only; false with Error() otherwise.
    bool OpenReadOnly(const std::filesystem::path& path);
    bool IsOpen() const { return db != nullptr; }
    void Close();

    bool Execute(const char* sql);
    SqliteStatement Prepare(const char* sql);
    std::int64_t LastRowId() const;
    // SQLite's message for the last failure of this connection.
    std::string Error() const;

private:
    bool OpenWith(const std::filesystem::path& path, int flags);

    sqlite3* db = nullptr;
    std::string openError;
};

}  // namespace orv::journal
