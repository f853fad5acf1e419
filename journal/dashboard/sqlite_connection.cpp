/*
 * Reads a station's SQLite journal for the dashboard. Open accepts only an existing regular file,
 * opens it read-only and sets a busy timeout. It then checks the layout version and that an
 * entries table exists. Run binds each parameter by its 1-based index and returns every cell as
 * text, with NULL as nothing.
 */
#include "journal/dashboard/sqlite_connection.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace orv::journal::dashboard {

namespace {

// The local journal's layout (journal_store.cpp's PRAGMA user_version) with the
// station job's columns.
constexpr std::int64_t kReadableVersion = 1;

}  // namespace

Answer<std::unique_ptr<SqliteConnection>> SqliteConnection::Open(const std::string& path) {
    struct stat facts {};
    // lstat does not follow a symbolic link, so a link is reported as not a regular file, as are a
    // FIFO and a directory.
    if (::lstat(path.c_str(), &facts) != 0)
        return Failure{FailureKind::Unreachable, "cannot open the journal " + path + ": " + std::strerror(errno)};
    if (!S_ISREG(facts.st_mode))
        return Failure{FailureKind::Unreachable, "cannot open the journal " + path + ": not a regular file"};
    std::unique_ptr<SqliteConnection> file(new SqliteConnection(path));
    if (!file->db.OpenReadOnly(path))
        return Failure{FailureKind::Unreachable, "cannot open the journal " + path + ": " + file->db.Error()};
    // A station appending meanwhile holds its lock only for an instant.
    auto wait = file->db.Prepare("PRAGMA busy_timeout = 5000");
    // busy_timeout is in milliseconds, so a read that meets a writer's lock retries for up to five
    // seconds before it fails.
    if (!wait || wait.Next() == SqliteStatement::Step::Error)
        return Failure{FailureKind::Unreachable, "cannot read the journal " + path + ": " + file->db.Error()};
    const auto layout = file->Run("SELECT (SELECT user_version FROM pragma_user_version), "
                                  "(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'entries')",
                                  {});
    if (const auto* failure = std::get_if<Failure>(&layout))
        return Failure{FailureKind::Unreachable, "cannot read the journal " + path + ": " + failure->message};
    const Row& row = std::get<std::vector<Row>>(layout).at(0);
    // The file is readable only at user_version 1 or above and with exactly one table named
    // entries. Anything else is OldSchema, and nothing in the file is changed here.
    if (std::stoll(row[0].value_or("0")) < kReadableVersion || row[1].value_or("0") != "1")
        return Failure{FailureKind::OldSchema,
                       "the journal " + path + " is from an older version: open it once with this version's orvane"};
    return file;
}

Answer<std::vector<Row>> SqliteConnection::Run(const std::string& sql, const std::vector<Param>& params) {
    auto statement = db.Prepare(sql.c_str());
    if (!statement) return Failure{FailureKind::QueryFailed, db.Error()};
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        // Texts and integers bind by type; the remaining monostate case binds NULL.
        if (const auto* text = std::get_if<std::string>(&params[i]))
            statement.Bind(index, *text);
        else if (const auto* number = std::get_if<std::int64_t>(&params[i]))
            statement.Bind(index, *number);
        else
            statement.BindNull(index);
    }
    std::vector<Row> rows;
    // Steps until Done. An error after some rows discards them and returns QueryFailed with
    // SQLite's message.
    for (;;) {
        switch (statement.Next()) {
        case SqliteStatement::Step::Row: {
            Row row(static_cast<std::size_t>(statement.Columns()));
            for (int c = 0; c < statement.Columns(); ++c)
                if (!statement.IsNull(c)) row[c] = statement.Text(c);
            rows.push_back(std::move(row));
            break;
        }
        case SqliteStatement::Step::Done: return rows;
        case SqliteStatement::Step::Error: return Failure{FailureKind::QueryFailed, db.Error()};
        }
    }
}

}  // namespace orv::journal::dashboard
