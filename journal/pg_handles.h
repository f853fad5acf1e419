// libpq's connection and result handles, freed when they go out of scope.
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

// The result's SQLSTATE ("42501"), empty when it has none.
inline std::string SqlState(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

}  // namespace orv::journal
