#include "journal/postgres_push.h"

#include <libpq-fe.h>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>

namespace orv::journal {

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS orvane_journal("
    " id text PRIMARY KEY,"
    " time_utc timestamptz NOT NULL,"
    " program text NOT NULL, version text NOT NULL, station text NOT NULL,"
    " operator text NOT NULL, role text NOT NULL,"
    " device_kind text NOT NULL, vendor_product text NOT NULL, instance text NOT NULL,"
    " operation text NOT NULL,"
    " firmware_name text, firmware_size bigint, firmware_sha256 text, firmware_header text,"
    " result text NOT NULL, message text NOT NULL,"
    " duration_ms bigint NOT NULL, bytes_moved bigint NOT NULL,"
    " pushed_at timestamptz NOT NULL DEFAULT now())";

constexpr const char* kInsert =
    "INSERT INTO orvane_journal(id, time_utc, program, version, station, operator, role, device_kind,"
    " vendor_product, instance, operation, firmware_name, firmware_size, firmware_sha256, firmware_header,"
    " result, message, duration_ms, bytes_moved)"
    " VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17,$18,$19)"
    " ON CONFLICT (id) DO NOTHING";

struct ConnectionClose {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, ConnectionClose>;
using ServerResult = std::unique_ptr<PGresult, ResultClear>;

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// libpq's message, one line.
std::string ServerProblem(PGconn* connection) {
    std::string message = PQerrorMessage(connection);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    for (char& c : message)
        if (c == '\n') c = ' ';
    return message;
}

bool Command(PGconn* connection, const char* sql) {
    ServerResult result(PQexec(connection, sql));
    return PQresultStatus(result.get()) == PGRES_COMMAND_OK;
}

// The target as people name it; the password is never part of it.
std::string TargetName(PGconn* connection) {
    const char* host = PQhost(connection);
    return std::string(PQuser(connection)) + "@" + (host ? host : "") + ":" + PQport(connection) + "/" +
           PQdb(connection);
}

}  // namespace

std::optional<PushSettings> ParseJournalSettings(std::string_view text, std::string& problem) {
    PushSettings settings;
    int number = 0;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#') continue;
        const auto equals = trimmed.find('=');
        if (equals == std::string::npos) {
            problem = "line " + std::to_string(number) + ": expected KEY = VALUE";
            return std::nullopt;
        }
        const std::string key = Trim(std::string_view(trimmed).substr(0, equals));
        if (key != "push") {
            problem = "line " + std::to_string(number) + ": unknown setting \"" + key + "\"";
            return std::nullopt;
        }
        settings.connection = Trim(std::string_view(trimmed).substr(equals + 1));
    }
    return settings;
}

std::optional<PushSettings> ReadJournalSettings(const std::filesystem::path& file, std::string& problem) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) return PushSettings{};
    std::ifstream in(file);
    if (!in) {
        problem = "cannot read " + file.string();
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto settings = ParseJournalSettings(text.str(), problem);
    if (!settings) problem = file.string() + " " + problem;
    return settings;
}

PushReport PushJournal(JournalStore& store, const std::string& conninfo, int batchSize) {
    PushReport report;
    Connection connection(PQconnectdb(conninfo.c_str()));
    if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
        report.problem = connection ? ServerProblem(connection.get()) : "out of memory";
        return report;
    }
    // The server's notices ("relation already exists") are no news to the operator.
    PQsetNoticeProcessor(connection.get(), [](void*, const char*) {}, nullptr);
    report.target = TargetName(connection.get());
    if (!Command(connection.get(), kCreateTable)) {
        report.problem = ServerProblem(connection.get());
        return report;
    }
    ServerResult prepared(PQprepare(connection.get(), "insert_entry", kInsert, 19, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        report.problem = ServerProblem(connection.get());
        return report;
    }
    auto mark = store.PushMark(report.target);
    if (!mark) {
        report.problem = store.Problem();
        return report;
    }
    for (;;) {
        const auto batch = store.After(*mark, batchSize);
        if (!batch) {
            report.problem = store.Problem();
            return report;
        }
        if (batch->empty()) break;
        if (!Command(connection.get(), "BEGIN")) {
            report.problem = ServerProblem(connection.get());
            return report;
        }
        std::uint64_t copied = 0;
        for (const StoredEntry& stored : *batch) {
            const Entry& e = stored.entry;
            const std::string size = e.firmware ? std::to_string(e.firmware->size) : "";
            const std::string duration = std::to_string(e.durationMs);
            const std::string bytes = std::to_string(e.bytesMoved);
            const std::string result(ResultText(e.result));
            const std::array<const char*, 19> values{
                e.id.c_str(), e.timeUtc.c_str(), e.program.c_str(), e.version.c_str(), e.station.c_str(),
                e.operatorId.c_str(), e.role.c_str(), e.deviceKind.c_str(), e.vendorProduct.c_str(),
                e.instanceId.c_str(), e.operation.c_str(),
                e.firmware ? e.firmware->fileName.c_str() : nullptr, e.firmware ? size.c_str() : nullptr,
                e.firmware ? e.firmware->sha256.c_str() : nullptr, e.firmware ? e.firmware->header.c_str() : nullptr,
                result.c_str(), e.message.c_str(), duration.c_str(), bytes.c_str()};
            ServerResult inserted(PQexecPrepared(connection.get(), "insert_entry", 19, values.data(), nullptr, nullptr, 0));
            if (PQresultStatus(inserted.get()) != PGRES_COMMAND_OK) {
                report.problem = ServerProblem(connection.get());
                Command(connection.get(), "ROLLBACK");
                return report;
            }
            copied += std::string_view(PQcmdTuples(inserted.get())) == "1" ? 1 : 0;
        }
        if (!Command(connection.get(), "COMMIT")) {
            report.problem = ServerProblem(connection.get());
            return report;
        }
        // Only now is the batch the server's; a crash before the mark moves sends it
        // again, and the unique id turns every row into a no-op.
        report.copied += copied;
        report.alreadyThere += batch->size() - copied;
        *mark = batch->back().seq;
        if (!store.SetPushMark(report.target, *mark)) {
            report.problem = store.Problem();
            return report;
        }
    }
    report.ok = true;
    return report;
}

}  // namespace orv::journal
