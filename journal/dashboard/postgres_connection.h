// The dashboard's PostgreSQL session: read-only (default_transaction_read_only = on),
// times in UTC, each statement limited to kStatementTimeout; opened again after the
// server dropped it. Messages never hold the connection string's password.
#pragma once

#include <memory>
#include <string>

#include "journal/dashboard/query_connection.h"
#include "journal/pg_handles.h"

namespace orv::journal::dashboard {

inline constexpr const char* kStatementTimeout = "30s";

class PostgresConnection : public QueryConnection {
public:
    // Connects and checks that the table's layout is the one this version reads.
    static Answer<std::unique_ptr<PostgresConnection>> Open(const std::string& conninfo);
    Answer<std::vector<Row>> Run(const std::string& sql, const std::vector<Param>& params) override;

private:
    explicit PostgresConnection(std::string conninfo) : conninfo(std::move(conninfo)) {}
    std::optional<Failure> Connect();
    Failure FailureOf(const PGresult* result) const;

    std::string conninfo;
    PgConnection connection;
};

}  // namespace orv::journal::dashboard
