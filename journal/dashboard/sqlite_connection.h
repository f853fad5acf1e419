// The dashboard's reading of one station's SQLite journal: the file opened read-only,
// never created, never migrated (an older file is refused as OldSchema).
#pragma once

#include <memory>
#include <string>

#include "journal/dashboard/query_connection.h"
#include "journal/sqlite_db.h"

namespace orv::journal::dashboard {

class SqliteConnection : public QueryConnection {
public:
    static Answer<std::unique_ptr<SqliteConnection>> Open(const std::string& path);
    Answer<std::vector<Row>> Run(const std::string& sql, const std::vector<Param>& params) override;

private:
    explicit SqliteConnection(std::string path) : path(std::move(path)) {}

    std::string path;
    SqliteDb db;
};

}  // namespace orv::journal::dashboard
