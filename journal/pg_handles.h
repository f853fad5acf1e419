// libpq's connection and result handles, freed when they go out of scope; the one way
// the push and the dashboard connect, and libpq's messages as they show them.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace orv::journal {

struct ConnectionClose {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgConnection = std::unique_ptr<PGconn, ConnectionClose>;
using PgResult = std::unique_ptr<PGresult, ResultClear>;

// Seconds libpq may take to reach the server, unless the setting or
// PGCONNECT_TIMEOUT names its own connect_timeout.
inline constexpr const char* kDefaultConnectTimeout = "10";

// Connects with conninfo, a libpq connection string, and kDefaultConnectTimeout.
PgConnection ConnectToServer(const std::string& conninfo);

// libpq's message on one line (its new lines as spaces, no trailing ones).
std::string OneLine(std::string message);
// The connection's last message, one line, without conninfo's password.
std::string ServerProblem(PGconn* connection, const std::string& conninfo);

// The result's SQLSTATE ("42501"), empty when it has none.
inline std::string SqlState(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

}  // namespace orv::journal
