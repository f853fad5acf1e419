/*
 * Keeps one libpq session for the dashboard. Open builds the object, and Connect makes the
 * session, sets it read-only, in UTC and with the statement timeout, then checks the table's
 * schema version. Run reconnects first when the session is missing or dropped, sends the SQL with
 * every parameter as text, and copies the result into rows. FailureOf sorts a failed result into a
 * FailureKind by its SQLSTATE and the session's status. A failed Connect clears the session, so
 * the next Run starts over.
 */
#include "journal/dashboard/postgres_connection.h"

#include "journal/password_mask.h"
#include "journal/server_schema.h"

namespace orv::journal::dashboard {

Answer<std::unique_ptr<PostgresConnection>> PostgresConnection::Open(const std::string& conninfo) {
    std::unique_ptr<PostgresConnection> session(new PostgresConnection(conninfo));
    if (auto failure = session->Connect()) return *failure;
    return session;
}

std::optional<Failure> PostgresConnection::Connect() {
    connection = ConnectToServer(conninfo);
    if (!connection) return Failure{FailureKind::Unreachable, "out of memory"};
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        Failure failure{FailureKind::Unreachable, ServerProblem(connection.get(), conninfo)};
        connection.reset();
        return failure;
    }
    // Server notices are dropped instead of going to libpq's default printer on stderr.
    PQsetNoticeProcessor(connection.get(), [](void*, const char*) {}, nullptr);
    // Sent as one string, so all three settings take effect before any question; if it fails, the
    // session is cleared.
    const std::string setup = std::string("SET default_transaction_read_only = on; SET TIME ZONE 'UTC'; ") +
                              "SET statement_timeout = '" + kStatementTimeout + "'";
    PgResult set(PQexec(connection.get(), setup.c_str()));
    if (PQresultStatus(set.get()) != PGRES_COMMAND_OK) {
        Failure failure = FailureOf(set.get());
        connection.reset();
        return failure;
    }
    const SchemaVersionRead schema = ReadServerSchemaVersion(connection.get());
    std::optional<Failure> failure;
    // SQLSTATE 42501, insufficient privilege, is reported as Refused, and any other read error as
    // QueryFailed. Only a version below kServerSchemaVersion is rejected; a newer one is accepted.
    if (!schema.ok)
        failure = Failure{schema.sqlstate == "42501" ? FailureKind::Refused : FailureKind::QueryFailed,
                          "cannot read the journal's schema version: " + MaskPassword(schema.problem, conninfo)};
    else if (schema.version < kServerSchemaVersion)
        failure = Failure{FailureKind::OldSchema,
                          "the journal table is at schema version " + std::to_string(schema.version) +
                              ", the dashboard reads version " + std::to_string(kServerSchemaVersion) +
                              ": a journal push by the table's owner brings it up to date"};
    if (failure) connection.reset();
    return failure;
}

Failure PostgresConnection::FailureOf(const PGresult* result) const {
    const std::string state = SqlState(result);
    const std::string message = ServerProblem(connection.get(), conninfo);
    // 42P01 (undefined table) and 42703 (undefined column) mean the table lacks what the query
    // reads, hence OldSchema. A session lost with the error makes it Unreachable.
    if (state == "42501") return {FailureKind::Refused, message};
    if (state == "42P01" || state == "42703") return {FailureKind::OldSchema, message};
    if (PQstatus(connection.get()) != CONNECTION_OK) return {FailureKind::Unreachable, message};
    return {FailureKind::QueryFailed, message};
}

Answer<std::vector<Row>> PostgresConnection::Run(const std::string& sql, const std::vector<Param>& params) {
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK)
        if (auto failure = Connect()) return *failure;
    // A monostate parameter leaves its text absent and passes a null pointer, which libpq sends as
    // SQL NULL; integers go as decimal text. values points into texts, so texts must outlive the
    // call.
    std::vector<std::optional<std::string>> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (const auto* text = std::get_if<std::string>(&params[i])) texts[i] = *text;
        if (const auto* number = std::get_if<std::int64_t>(&params[i])) texts[i] = std::to_string(*number);
        values[i] = texts[i] ? texts[i]->c_str() : nullptr;
    }
    // No parameter types are given, so the server infers each one from the SQL. Parameters and
    // results use text format.
    PgResult result(PQexecParams(connection.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0));
    // Anything but a row set is a failure, including a command that returns no rows.
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK) return FailureOf(result.get());
    const int rows = PQntuples(result.get()), columns = PQnfields(result.get());
    std::vector<Row> answer(static_cast<std::size_t>(rows), Row(static_cast<std::size_t>(columns)));
    // A NULL cell stays absent. Each value is copied with its length from PQgetlength.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (!PQgetisnull(result.get(), r, c))
                answer[r][c].emplace(PQgetvalue(result.get(), r, c),
                                     static_cast<std::size_t>(PQgetlength(result.get(), r, c)));
    return answer;
}

}  // namespace orv::journal::dashboard
