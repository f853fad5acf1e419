#include "journal/server_schema.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "journal/columns.h"
#include "journal/entry.h"
#include "journal/former_names.h"
#include "journal/pg_handles.h"

namespace orv::journal {

namespace {

constexpr const char* kInsufficientPrivilege = "42501";

std::string LockKey() { return std::to_string(kServerLockKey); }

// The table as the first versions made it, and the station job's columns added since.
std::vector<std::string> TableStep(const std::string&) {
    std::string add = "ALTER TABLE orvane_journal";
    for (std::size_t i = kFirstStationColumn; i < kColumns.size(); ++i)
        add += std::string(i == kFirstStationColumn ? " " : ", ") + "ADD COLUMN IF NOT EXISTS " +
               std::string(kColumns[i].name) + " " + std::string(kColumns[i].postgres);
    return {"CREATE TABLE IF NOT EXISTS orvane_journal(" + ColumnDeclarations(Dialect::Postgres) +
                ", pushed_at timestamptz NOT NULL DEFAULT now())",
            add};
}

// The dashboard's step: a row number in the order rows became visible (writers take
// the lock before their rows are numbered, so a reader asking "after seq N" never
// misses a row committed late), the indexes of its questions, and the firmware each
// unit carries with the count of units per firmware, kept by a trigger.
std::vector<std::string> DashboardStep(const std::string& schema) {
    const std::string unit = "COALESCE(NULLIF(unit_instance, ''), instance)";
    // As the dashboard's queries say them (dashboard_queries.cpp), so that they use these indexes.
    const std::string attempt = "(operation = 'station unit' OR job_name IS NULL)";
    const std::string failure = "result <> 'success' AND operation <> 'station unit'";
    // A flash, also as an older version that pushed its own name for it stored it.
    const std::string flash = "'" + std::string(operation::Download) + "', '" +
                              std::string(FormerOperationName(operation::Download)) + "'";
    const std::string fwKey =
        "md5(concat_ws(chr(31), length(%1$s.station), %1$s.station, length(%1$s.firmware_name), "
        "%1$s.firmware_name, length(%1$s.firmware_sha256), %1$s.firmware_sha256, length(%1$s.firmware_header), "
        "%1$s.firmware_header))";
    const auto key = [&fwKey](const std::string& row) {
        std::string text = fwKey;
        for (std::size_t at; (at = text.find("%1$s")) != std::string::npos;) text.replace(at, 4, row);
        return text;
    };
    return {
        "ALTER TABLE orvane_journal ADD COLUMN seq bigint GENERATED ALWAYS AS IDENTITY",
        "CREATE UNIQUE INDEX orvane_journal_seq ON orvane_journal(seq)",
        "CREATE INDEX orvane_journal_station ON orvane_journal(station)",
        // A unit's attempts and the failures, each read from its own index alone; a
        // device's instance text is short (a USB string is at most 126 characters).
        "CREATE INDEX orvane_journal_attempts ON orvane_journal(time_utc) INCLUDE (station, instance, "
        "unit_instance, result, seq) WHERE " + attempt,
        "CREATE INDEX orvane_journal_station_attempts ON orvane_journal(station, time_utc) INCLUDE (instance, "
        "unit_instance, result, seq) WHERE " + attempt,
        "CREATE INDEX orvane_journal_failures ON orvane_journal(time_utc) INCLUDE (station) WHERE " + failure,
        // md5: an instance text of any length still fits the index
        "CREATE INDEX orvane_journal_unit ON orvane_journal(md5(" + unit + "))",
        "CREATE INDEX orvane_journal_instance ON orvane_journal(md5(instance))",
        "CREATE FUNCTION orvane_journal_serialise() RETURNS trigger LANGUAGE plpgsql AS "
        "$f$BEGIN PERFORM pg_advisory_xact_lock(" + LockKey() + "); RETURN NULL; END$f$",
        "CREATE TRIGGER orvane_journal_serialise BEFORE INSERT ON orvane_journal FOR EACH STATEMENT "
        "EXECUTE FUNCTION orvane_journal_serialise()",
        "CREATE TABLE orvane_unit_firmware(unit text NOT NULL, station text NOT NULL, flashed_at timestamptz NOT "
        "NULL, seq bigint NOT NULL, firmware_name text NOT NULL, firmware_size bigint, firmware_sha256 text NOT NULL, "
        "firmware_header text NOT NULL)",
        "CREATE UNIQUE INDEX orvane_unit_firmware_unit ON orvane_unit_firmware(md5(unit))",
        "CREATE INDEX orvane_unit_firmware_time ON orvane_unit_firmware(flashed_at)",
        "CREATE INDEX orvane_unit_firmware_station_time ON orvane_unit_firmware(station, flashed_at)",
        "CREATE TABLE orvane_firmware_units(key text PRIMARY KEY, station text NOT NULL, firmware_name text NOT "
        "NULL, firmware_sha256 text NOT NULL, firmware_header text NOT NULL, units bigint NOT NULL)",
        // Runs as the table's owner: a push role may only insert into the journal.
        "CREATE FUNCTION orvane_journal_firmware() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
        "SET search_path = " + schema + ", pg_temp AS $f$\n"
        "DECLARE flash record; carried record;\n"
        "BEGIN\n"
        "  FOR flash IN SELECT DISTINCT ON (1) " + unit + " AS unit, station, time_utc, seq, "
        "      COALESCE(firmware_name, '') AS firmware_name, firmware_size, firmware_sha256, "
        "      COALESCE(firmware_header, '') AS firmware_header FROM added "
        "    WHERE operation IN (" + flash + ") AND result = 'success' AND firmware_sha256 IS NOT NULL "
        "    ORDER BY 1, time_utc DESC, seq DESC LOOP\n"
        "    SELECT * INTO carried FROM orvane_unit_firmware WHERE md5(unit) = md5(flash.unit) AND unit = flash.unit;\n"
        "    IF FOUND THEN\n"
        "      CONTINUE WHEN (carried.flashed_at, carried.seq) > (flash.time_utc, flash.seq);\n"
        "      UPDATE orvane_firmware_units SET units = units - 1 WHERE key = " + key("carried") + ";\n"
        "      UPDATE orvane_unit_firmware SET station = flash.station, flashed_at = flash.time_utc, seq = flash.seq,"
        "        firmware_name = flash.firmware_name, firmware_size = flash.firmware_size,"
        "        firmware_sha256 = flash.firmware_sha256,"
        "        firmware_header = flash.firmware_header WHERE md5(unit) = md5(flash.unit) AND unit = flash.unit;\n"
        "    ELSE\n"
        "      INSERT INTO orvane_unit_firmware VALUES (flash.unit, flash.station, flash.time_utc, flash.seq,"
        "        flash.firmware_name, flash.firmware_size, flash.firmware_sha256, flash.firmware_header);\n"
        "    END IF;\n"
        "    INSERT INTO orvane_firmware_units AS f VALUES (" + key("flash") + ", flash.station, flash.firmware_name,"
        "      flash.firmware_sha256, flash.firmware_header, 1) ON CONFLICT (key) DO UPDATE SET units = f.units + 1;\n"
        "  END LOOP;\n"
        "  RETURN NULL;\n"
        "END$f$",
        "CREATE TRIGGER orvane_journal_firmware AFTER INSERT ON orvane_journal REFERENCING NEW TABLE AS added "
        "FOR EACH STATEMENT EXECUTE FUNCTION orvane_journal_firmware()",
        // The rows already there, as the trigger would have counted them.
        "INSERT INTO orvane_unit_firmware SELECT DISTINCT ON (1) " + unit + ", station, time_utc, seq, "
        "COALESCE(firmware_name, ''), firmware_size, firmware_sha256, COALESCE(firmware_header, '') "
        "FROM orvane_journal "
        "WHERE operation IN (" + flash + ") AND result = 'success' AND firmware_sha256 IS NOT NULL "
        "ORDER BY 1, time_utc DESC, seq DESC",
        "INSERT INTO orvane_firmware_units SELECT " + key("u") + ", station, firmware_name, firmware_sha256, "
        "firmware_header, count(*) FROM orvane_unit_firmware u GROUP BY 1, 2, 3, 4, 5",
    };
}

// Step n brings the table from version n - 1 to n.
using Step = std::function<std::vector<std::string>(const std::string& schema)>;
const Step kSteps[kServerSchemaVersion] = {TableStep, DashboardStep};

}  // namespace

SchemaVersionRead ReadServerSchemaVersion(PGconn* connection) {
    SchemaVersionRead read;
    PgResult result(PQexec(connection, "SELECT coalesce(max(version), 0) FROM orvane_schema"));
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1) {
        read.ok = true;
        read.version = std::atoi(PQgetvalue(result.get(), 0, 0));
        return read;
    }
    read.sqlstate = SqlState(result.get());
    read.ok = read.sqlstate == "42P01";  // no such table: version 0
    if (!read.ok) read.problem = OneLine(PQerrorMessage(connection));
    return read;
}

SchemaOutcome MigrateServerSchema(PGconn* connection) {
    SchemaOutcome outcome;
    const auto fail = [&](const PGresult* result) {
        outcome.status = SqlState(result) == kInsufficientPrivilege ? SchemaOutcome::Status::NotAllowed
                                                                    : SchemaOutcome::Status::Failed;
        outcome.problem = OneLine(PQerrorMessage(connection));
        PgResult(PQexec(connection, "ROLLBACK"));
        return outcome;
    };
    // The failed statement's result stays in failed.
    PgResult failed;
    const auto run = [&](const std::string& sql) {
        failed.reset(PQexec(connection, sql.c_str()));
        const auto status = PQresultStatus(failed.get());
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    };
    const auto before = ReadServerSchemaVersion(connection);
    if (before.ok && before.version >= kServerSchemaVersion) {
        outcome.status = SchemaOutcome::Status::Current;
        outcome.version = before.version;
        return outcome;
    }
    if (!before.ok) {
        outcome.status = before.sqlstate == kInsufficientPrivilege ? SchemaOutcome::Status::NotAllowed
                                                                   : SchemaOutcome::Status::Failed;
        outcome.problem = before.problem;
        return outcome;
    }
    for (const std::string& sql : {std::string("BEGIN"), "SELECT pg_advisory_xact_lock(" + LockKey() + ")",
                                  std::string("CREATE TABLE IF NOT EXISTS orvane_schema(version integer NOT NULL)")})
        if (!run(sql)) return fail(failed.get());
    // Another station may have migrated it while this one waited for the lock.
    const auto current = ReadServerSchemaVersion(connection);
    PgResult schemaName(PQexec(connection, "SELECT quote_ident(current_schema())"));
    if (!current.ok || PQresultStatus(schemaName.get()) != PGRES_TUPLES_OK || PQntuples(schemaName.get()) != 1)
        return fail(schemaName.get());
    const std::string schema = PQgetvalue(schemaName.get(), 0, 0);
    for (int version = current.version; version < kServerSchemaVersion; ++version)
        for (const std::string& sql : kSteps[version](schema))
            if (!run(sql)) return fail(failed.get());
    const std::string mark = "DELETE FROM orvane_schema; INSERT INTO orvane_schema VALUES (" +
                             std::to_string(std::max(current.version, kServerSchemaVersion)) + ")";
    if (!run(mark) || !run("COMMIT")) return fail(failed.get());
    outcome.status = current.version >= kServerSchemaVersion ? SchemaOutcome::Status::Current
                                                             : SchemaOutcome::Status::Migrated;
    outcome.version = std::max(current.version, kServerSchemaVersion);
    return outcome;
}

}  // namespace orv::journal
