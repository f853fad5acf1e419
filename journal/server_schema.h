// The shared PostgreSQL table's layout, brought up to date by numbered steps: the
// version lives in orvane_schema, and every step runs once, in order, in one
// transaction under an advisory lock, so stations pushing at the same time migrate
// it once. journal push and the dashboard's tests call the one function.
#pragma once

#include <string>

struct pg_conn;

namespace orv::journal {

// The layout this version writes and the dashboard reads.
inline constexpr int kServerSchemaVersion = 2;
// The advisory lock key that serialises migrations and the table's writers.
inline constexpr long long kServerLockKey = 0x6f7276616e65;  // "orvane"

struct SchemaOutcome {
    enum class Status { Current, Migrated, NotAllowed, Failed } status = Status::Failed;
    int version = 0;       // the table's version after the call
    std::string problem;   // the server's message when not Current or Migrated
};

// The table's version: 0 when orvane_schema is absent; nothing with problem when the
// server refused the read.
struct SchemaVersionRead {
    bool ok = false;
    int version = 0;
    std::string sqlstate;
    std::string problem;
};
SchemaVersionRead ReadServerSchemaVersion(pg_conn* connection);

// Runs the steps the table lacks. NotAllowed: the role may not change the table (not
// its owner); the version stays as it was.
SchemaOutcome MigrateServerSchema(pg_conn* connection);

}  // namespace orv::journal
