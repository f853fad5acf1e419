/*
 * Builds the dashboard's SQL texts once per database, PostgreSQL and SQLite. A Dialect supplies
 * the table name, how the time column is read out, how a numbered parameter is spelled, and how an
 * entry finds its time bucket. Make assembles the yield, failures, history and newest queries from
 * it. The firmware-in-field, units-firmware and stations queries are passed in whole for each
 * database. Each set lives in a function-local static that is built on the first call and returned
 * by reference after that.
 */
#include "journal/dashboard/dashboard_queries.h"

#include "journal/columns.h"
#include "journal/entry.h"
#include "journal/former_names.h"

namespace orv::journal::dashboard {

namespace {

// A unit is its instance identifier: the one it had when plugged in for a station job.
constexpr const char* kUnit = "COALESCE(NULLIF(e.unit_instance, ''), e.instance)";
// A unit's attempts: its station job's "station unit" entries, and every operation run
// outside a station job.
constexpr const char* kAttempt = "(e.operation = 'station unit' OR e.job_name IS NULL)";

struct Dialect {
    std::string table;
    // timeOut turns time_utc into the text a row carries; param spells parameter n, with a type
    // cast where the database needs one.
    std::string (*timeOut)(const std::string& column);
    std::string (*param)(int n, const char* type);
    // An entry's bucket index (from 0) among the bounds of the JSON array $2, and what
    // the FROM clause needs for it.
    std::string bucketOf;
    std::string bucketJoin;
};

// Each entry row is seq followed by all 25 kColumns columns, with only time_utc passed through
// timeOut.
std::string EntryColumns(const Dialect& d) {
    std::string list = "e.seq";
    for (const Column& column : kColumns) {
        const std::string name = "e." + std::string(column.name);
        list += ", " + (column.name == "time_utc" ? d.timeOut(name) : name);
    }
    return list;
}

// history is only the WHERE condition that picks a unit's entries; firmwareInField, unitsFirmware
// and stations are complete queries.
Queries Make(const Dialect& d, const std::string& history,
             const std::string& firmwareInField, const std::string& unitsFirmware, const std::string& stations) {
    // A parameter number may appear more than once (p(1) is used twice), which both $n and ?n
    // allow.
    const auto p = d.param;
    // In yield, a unit counts once per bucket and group. Its last attempt decides whether it
    // counts as passed or failed, and its first attempt decides first-pass. For example, a unit
    // that fails at 9:00 and passes at 9:10 in the same bucket counts as one pass and no
    // first-pass. When $3 is not 1, grp is '' and all stations share one group.
    Queries q;
    // Each attempt in [from, to) with its bucket's index n, ranked first and last of its
    // unit in the bucket (per station when asked).
    q.yield = "WITH attempts AS (SELECT " + d.bucketOf + " AS n, CASE WHEN " + p(3, "int") +
              " = 1 THEN e.station ELSE '' END AS grp, " + kUnit +
              " AS unit, e.result = 'success' AS ok, e.time_utc, e.seq FROM " + d.table + " e" + d.bucketJoin +
              " WHERE e.time_utc >= " + p(4, "timestamptz") + " AND e.time_utc < " + p(5, "timestamptz") + " AND (" +
              p(1, "text") + " IS NULL OR e.station = " + p(1, "text") + ") AND " + kAttempt +
              "), ranked AS (SELECT n, grp, ok, "
              "row_number() OVER (PARTITION BY n, grp, unit ORDER BY time_utc, seq) AS first_rank, "
              "row_number() OVER (PARTITION BY n, grp, unit ORDER BY time_utc DESC, seq DESC) AS last_rank "
              "FROM attempts) SELECT n, grp, count(*) FILTER (WHERE last_rank = 1 AND ok), "
              "count(*) FILTER (WHERE last_rank = 1 AND NOT ok), count(*) FILTER (WHERE first_rank = 1 AND ok) "
              "FROM ranked GROUP BY n, grp ORDER BY n, grp";
    // Failures are grouped by operation, step and message. The 'station unit' entries are left
    // out, and results are sorted by count, descending. Ties are broken by operation and then by
    // step, with NULL steps first.
    q.failures = "SELECT e.operation, e.step_index, e.message, count(*) AS failures FROM " + d.table +
                 " e WHERE e.time_utc >= " + p(2, "timestamptz") + " AND e.time_utc < " + p(3, "timestamptz") +
                 " AND (" + p(1, "text") + " IS NULL OR e.station = " + p(1, "text") +
                 ") AND e.result <> 'success' AND e.operation <> 'station unit' "
                 "GROUP BY e.operation, e.step_index, e.message "
                 "ORDER BY failures DESC, e.operation, e.step_index NULLS FIRST, e.message LIMIT " +
                 p(4, "int");
    q.firmwareInField = firmwareInField;
    q.unitsFirmware = unitsFirmware;
    // A unit's entries come in time order, with seq breaking ties between equal times.
    q.history = "SELECT " + EntryColumns(d) + " FROM " + d.table + " e WHERE " + history +
                " ORDER BY e.time_utc, e.seq LIMIT " + p(2, "int");
    // The inner query takes the $2 highest seqs above $1, and the outer one sorts them back in
    // ascending order. For example, with entries 101 to 105, $1 = 100 and $2 = 2, the inner query
    // gives 105 and 104 and the result is 104 then 105.
    q.newest = "SELECT * FROM (SELECT " + EntryColumns(d) + " FROM " + d.table + " e WHERE e.seq > " +
               p(1, "bigint") + " ORDER BY e.seq DESC LIMIT " + p(2, "int") + ") AS newest ORDER BY seq";
    q.stations = stations;
    return q;
}

// Renders the timestamptz as UTC text with milliseconds and a trailing Z, the form FormatUtc
// writes.
std::string PgTime(const std::string& column) {
    return "to_char(" + column + " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
}
std::string PgParam(int n, const char* type) { return "$" + std::to_string(n) + "::" + type; }
std::string SqliteTime(const std::string& column) { return column; }
// SQLite takes untyped ?n, so the type is ignored.
std::string SqliteParam(int n, const char*) { return "?" + std::to_string(n); }

// The newest successful flash of each unit, from the entries (SQLite has no summary).
std::string SqliteCarried(const std::string& flash) {
    // Ranks each unit's successful flashes that carry a firmware hash, newest first, so carried
    // keeps the firmware each unit last received. The trailing space lets a SELECT follow
    // directly.
    return "WITH flashes AS (SELECT " + std::string(kUnit) +
           " AS unit, e.station, e.time_utc, e.seq, COALESCE(e.firmware_name, '') AS firmware_name, "
           "e.firmware_size, e.firmware_sha256, COALESCE(e.firmware_header, '') AS firmware_header, "
           "row_number() OVER (PARTITION BY " + kUnit + " ORDER BY e.time_utc DESC, e.seq DESC) AS newest "
           "FROM entries e WHERE e.operation IN (" + flash +
           ") AND e.result = 'success' AND e.firmware_sha256 IS NOT NULL), "
           "carried AS (SELECT * FROM flashes WHERE newest = 1) ";
}

}  // namespace

const Queries& PostgresQueries() {
    static const Queries queries = [] {
        // The bounds as an array, made once for the statement.
        const Dialect d{"orvane_journal", PgTime, PgParam,
                        "width_bucket(e.time_utc, ARRAY(SELECT json_array_elements_text($2::json)::timestamptz)) - 1",
                        ""};
        const std::string unitKey = kUnit;
        // A unit is found either by its unit key or by its plain instance, and each side requires
        // both of its comparisons to hold.
        return Make(d,
                    "(md5(" + unitKey + ") = md5($1::text) AND " + unitKey +
                        " = $1::text) OR (md5(e.instance) = md5($1::text) AND e.instance = $1::text)",
                    "SELECT firmware_name, firmware_sha256, firmware_header, sum(units) AS units "
                    "FROM orvane_firmware_units WHERE $1::text IS NULL OR station = $1::text "
                    "GROUP BY firmware_name, firmware_sha256, firmware_header HAVING sum(units) > 0 "
                    "ORDER BY units DESC, firmware_sha256, firmware_name, firmware_header",
                    "SELECT unit, station, " + PgTime("flashed_at") +
                        ", firmware_name, firmware_size, firmware_sha256, firmware_header FROM orvane_unit_firmware "
                        "WHERE flashed_at >= $2::timestamptz AND flashed_at < $3::timestamptz "
                        "AND ($1::text IS NULL OR station = $1::text) ORDER BY flashed_at DESC, seq DESC LIMIT $4::int",
                    // one index probe per station instead of reading every row
                    "WITH RECURSIVE s(station) AS (SELECT min(station) FROM orvane_journal UNION ALL "
                    "SELECT (SELECT min(station) FROM orvane_journal WHERE station > s.station) FROM s "
                    "WHERE s.station IS NOT NULL) SELECT station FROM s WHERE station IS NOT NULL");
    }();
    return queries;
}

const Queries& SqliteQueries() {
    static const Queries queries = [] {
        // Times are texts in one format: a range join with the bounds.
        const Dialect d{"entries", SqliteTime, SqliteParam, "bounds.key",
                        " JOIN (SELECT key, value AS start, lead(value) OVER (ORDER BY key) AS next "
                        "FROM json_each(?2)) bounds ON e.time_utc >= bounds.start AND e.time_utc < bounds.next"};
        // Today's name of a flash and the one an older version stored.
        const std::string flash = "'" + std::string(operation::Download) + "', '" +
                                  std::string(FormerOperationName(operation::Download)) + "'";
        // Flashes match both today's Download name and its former name, and one carried prefix
        // serves both firmware queries.
        const std::string carried = SqliteCarried(flash);
        return Make(d, std::string(kUnit) + " = ?1 OR e.instance = ?1",
                    carried +
                        "SELECT firmware_name, firmware_sha256, firmware_header, count(*) AS units FROM carried "
                        "WHERE ?1 IS NULL OR station = ?1 GROUP BY firmware_name, firmware_sha256, firmware_header "
                        "ORDER BY units DESC, firmware_sha256, firmware_name, firmware_header",
                    carried +
                        "SELECT unit, station, time_utc, firmware_name, firmware_size, firmware_sha256, "
                        "firmware_header FROM carried WHERE time_utc >= ?2 AND time_utc < ?3 "
                        "AND (?1 IS NULL OR station = ?1) ORDER BY time_utc DESC, seq DESC LIMIT ?4",
                    "SELECT DISTINCT station FROM entries ORDER BY station");
    }();
    return queries;
}

}  // namespace orv::journal::dashboard
