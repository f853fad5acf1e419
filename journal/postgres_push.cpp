#include "journal/postgres_push.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "journal/columns.h"
#include "journal/password_mask.h"
#include "journal/pg_handles.h"
#include "journal/server_schema.h"

namespace orv::journal {

namespace {

std::string Insert() {
    return "INSERT INTO orvane_journal(" + ColumnNames() + ") VALUES(" + Placeholders(Dialect::Postgres) +
           ") ON CONFLICT (id) DO NOTHING";
}

using Connection = PgConnection;
using ServerResult = PgResult;

bool Command(PGconn* connection, const char* sql) {
    ServerResult result(PQexec(connection, sql));
    return PQresultStatus(result.get()) == PGRES_COMMAND_OK;
}

// Brings the table to this version's layout. A push account that may only insert
// into a table it does not own cannot: it still pushes while the table has every
// column it writes, and the table's owner migrates it with a push of its own.
bool PrepareTable(PGconn* connection, std::string& problem) {
    const SchemaOutcome outcome = MigrateServerSchema(connection);
    if (outcome.status == SchemaOutcome::Status::Current || outcome.status == SchemaOutcome::Status::Migrated)
        return true;
    problem = outcome.problem;
    if (outcome.status != SchemaOutcome::Status::NotAllowed) return false;
    const std::string probe = "SELECT " + ColumnNames() + " FROM orvane_journal LIMIT 0";
    ServerResult probed(PQexec(connection, probe.c_str()));
    return PQresultStatus(probed.get()) == PGRES_TUPLES_OK;
}

// The target as people name it; the password is never part of it.
std::string TargetName(PGconn* connection) {
    const char* host = PQhost(connection);
    return std::string(PQuser(connection)) + "@" + (host ? host : "") + ":" + PQport(connection) + "/" +
           PQdb(connection);
}

// A refusal of the entry's data (classes 22 data exception, 23 integrity constraint,
// P0 raised by a trigger) rather than of the push as a whole.
bool RefusesTheEntry(const PGresult* result) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const std::string_view code = state ? state : "";
    return code.starts_with("22") || code.starts_with("23") || code.starts_with("P0");
}

// One batch inside a transaction. Plainly sent, the first refused entry rolls the
// whole batch back (guardNeeded); guarded, each entry is behind its own savepoint, a
// round trip or two more each, so only a batch with a refused entry pays for it.
struct BatchOutcome {
    bool ok = false;
    bool guardNeeded = false;
    std::uint64_t copied = 0;
    std::vector<std::int64_t> settled;                            // seqs the server holds
    std::vector<std::pair<std::int64_t, std::string>> refused;  // seqs and reasons
    std::vector<Refusal> refusals;
    std::string problem;
};

BatchOutcome SendBatch(PGconn* connection, const std::string& conninfo, const std::vector<StoredEntry>& batch,
                       bool guarded) {
    BatchOutcome outcome;
    const auto stop = [&] {
        outcome.problem = ServerProblem(connection, conninfo);
        Command(connection, "ROLLBACK");
        return outcome;
    };
    if (!Command(connection, "BEGIN")) return stop();
    for (const StoredEntry& stored : batch) {
        const Entry& e = stored.entry;
        // Every value as text, NULL for an absent one.
        std::array<std::optional<std::string>, kColumns.size()> texts;
        std::array<const char*, kColumns.size()> values{};
        const ColumnValues columns = ValuesOf(e);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (const auto* text = std::get_if<std::string>(&columns[i])) texts[i] = *text;
            if (const auto* number = std::get_if<std::int64_t>(&columns[i])) texts[i] = std::to_string(*number);
            values[i] = texts[i] ? texts[i]->c_str() : nullptr;
        }
        if (guarded && !Command(connection, "SAVEPOINT entry")) return stop();
        ServerResult inserted(PQexecPrepared(connection, "insert_entry", static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0));
        if (PQresultStatus(inserted.get()) == PGRES_COMMAND_OK) {
            if (guarded && !Command(connection, "RELEASE SAVEPOINT entry")) return stop();
            outcome.copied += std::string_view(PQcmdTuples(inserted.get())) == "1" ? 1 : 0;
            outcome.settled.push_back(stored.seq);
            continue;
        }
        if (!RefusesTheEntry(inserted.get())) return stop();
        if (!guarded) {
            outcome.guardNeeded = Command(connection, "ROLLBACK");
            if (!outcome.guardNeeded) outcome.problem = ServerProblem(connection, conninfo);
            return outcome;
        }
        if (!Command(connection, "ROLLBACK TO SAVEPOINT entry")) return stop();
        const char* reason = PQresultErrorField(inserted.get(), PG_DIAG_MESSAGE_PRIMARY);
        const std::string problem = MaskPassword(OneLine(reason ? reason : "refused"), conninfo);
        outcome.refused.emplace_back(stored.seq, problem);
        outcome.refusals.push_back({e.id, problem});
    }
    // A transaction the server ended otherwise answers COMMIT with ROLLBACK.
    ServerResult committed(PQexec(connection, "COMMIT"));
    if (PQresultStatus(committed.get()) != PGRES_COMMAND_OK || std::string_view(PQcmdStatus(committed.get())) != "COMMIT") {
        outcome.problem = ServerProblem(connection, conninfo);
        if (outcome.problem.empty()) outcome.problem = "the server did not commit the batch";
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace

std::optional<PushSettings> ParseJournalSettings(std::string_view text, std::string& problem) {
    const auto lines = SettingLines(text, problem);
    if (!lines) return std::nullopt;
    PushSettings settings;
    for (const SettingLine& line : *lines) {
        if (line.key != "push") {
            // A mistyped line may be the connection string itself.
            problem = "line " + std::to_string(line.number) + ": unknown setting \"" +
                      MaskPassword(line.key, line.line) + "\"";
            return std::nullopt;
        }
        settings.connection = line.value;
    }
    return settings;
}

std::optional<PushSettings> ReadJournalSettings(const std::filesystem::path& file, std::string& problem) {
    bool absent = false;
    const auto text = ReadSettingsText(file, problem, absent);
    if (!text && absent) {
        problem.clear();
        return PushSettings{};
    }
    if (!text) return std::nullopt;
    auto settings = ParseJournalSettings(*text, problem);
    if (!settings) problem = file.string() + " " + problem;
    return settings;
}

PushReport PushJournal(JournalStore& store, const std::string& conninfo, int batchSize) {
    PushReport report;
    Connection connection = ConnectToServer(conninfo);
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
        report.problem = connection ? ServerProblem(connection.get(), conninfo) : "out of memory";
        return report;
    }
    // The server's notices ("relation already exists") are no news to the operator.
    PQsetNoticeProcessor(connection.get(), [](void*, const char*) {}, nullptr);
    report.target = TargetName(connection.get());
    if (std::string problem; !PrepareTable(connection.get(), problem)) {
        report.problem = MaskPassword(problem, conninfo);
        return report;
    }
    ServerResult prepared(PQprepare(connection.get(), "insert_entry", Insert().c_str(), static_cast<int>(kColumns.size()), nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        report.problem = ServerProblem(connection.get(), conninfo);
        return report;
    }
    auto mark = store.PushMark(report.target);
    auto refused = store.Refused(report.target);
    if (!mark || !refused) {
        report.problem = store.Problem();
        return report;
    }
    // Sends one batch; the mark becomes next after the server committed it.
    const auto send = [&](const std::vector<StoredEntry>& batch, std::int64_t next) {
        BatchOutcome outcome = SendBatch(connection.get(), conninfo, batch, false);
        if (outcome.guardNeeded) outcome = SendBatch(connection.get(), conninfo, batch, true);
        if (!outcome.ok) {
            report.problem = outcome.problem;
            return false;
        }
        // Only now is the batch the server's; a crash before the mark moves sends it
        // again, and the unique id turns every row into a no-op.
        report.copied += outcome.copied;
        report.alreadyThere += outcome.settled.size() - outcome.copied;
        report.refused.insert(report.refused.end(), outcome.refusals.begin(), outcome.refusals.end());
        if (!store.RecordPush(report.target, next, outcome.settled, outcome.refused)) {
            report.problem = store.Problem();
            return false;
        }
        *mark = next;
        return true;
    };
    // The entries refused before, first: the server may take them now.
    for (std::size_t at = 0; at < refused->size(); at += static_cast<std::size_t>(batchSize)) {
        const auto end = refused->begin() + static_cast<std::ptrdiff_t>(std::min(refused->size(), at + batchSize));
        if (!send({refused->begin() + static_cast<std::ptrdiff_t>(at), end}, *mark)) return report;
    }
    for (;;) {
        const auto batch = store.After(*mark, batchSize);
        if (!batch) {
            report.problem = store.Problem();
            return report;
        }
        if (batch->empty()) break;
        if (!send(*batch, batch->back().seq)) return report;
    }
    report.ok = true;
    return report;
}

}  // namespace orv::journal
