// The journal entry's columns, in the one order the SQLite file, the PostgreSQL table
// and the JSON and CSV exports all use, and an entry's values in that order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "journal/entry.h"

namespace orv::journal {

struct Column {
    std::string_view name;      // in both databases
    std::string_view exported;  // the JSON and CSV field
    std::string_view sqlite;    // the SQLite declaration
    std::string_view postgres;  // the PostgreSQL declaration

    // The firmware's columns are absent without firmware, the station job's without one.
    constexpr bool Nullable() const { return sqlite.find("NOT NULL") == std::string_view::npos; }
    constexpr bool Integer() const { return sqlite.starts_with("INTEGER"); }
};

inline constexpr std::array<Column, 25> kColumns = {{
    {"id", "id", "TEXT NOT NULL UNIQUE", "text PRIMARY KEY"},
    {"time_utc", "time", "TEXT NOT NULL", "timestamptz NOT NULL"},
    {"program", "program", "TEXT NOT NULL", "text NOT NULL"},
    {"version", "version", "TEXT NOT NULL", "text NOT NULL"},
    {"station", "station", "TEXT NOT NULL", "text NOT NULL"},
    {"operator", "operator", "TEXT NOT NULL", "text NOT NULL"},
    {"role", "role", "TEXT NOT NULL", "text NOT NULL"},
    {"device_kind", "device_kind", "TEXT NOT NULL", "text NOT NULL"},
    {"vendor_product", "vendor_product", "TEXT NOT NULL", "text NOT NULL"},
    {"instance", "instance", "TEXT NOT NULL", "text NOT NULL"},
    {"operation", "operation", "TEXT NOT NULL", "text NOT NULL"},
    {"firmware_name", "firmware_name", "TEXT", "text"},
    {"firmware_size", "firmware_size", "INTEGER", "bigint"},
    {"firmware_sha256", "firmware_sha256", "TEXT", "text"},
    {"firmware_header", "firmware_header", "TEXT", "text"},
    {"result", "result", "TEXT NOT NULL", "text NOT NULL"},
    {"message", "message", "TEXT NOT NULL", "text NOT NULL"},
    {"duration_ms", "duration_ms", "INTEGER NOT NULL", "bigint NOT NULL"},
    {"bytes_moved", "bytes_moved", "INTEGER NOT NULL", "bigint NOT NULL"},
    // Added later: an older file or table gets them when opened.
    {"slot", "slot", "TEXT", "text"},
    {"port_path", "port_path", "TEXT", "text"},
    {"job_name", "job_name", "TEXT", "text"},
    {"job_sha256", "job_sha256", "TEXT", "text"},
    {"unit_instance", "unit_instance", "TEXT", "text"},
    {"step_index", "step_index", "INTEGER", "bigint"},
}};
// The station job's columns, the last ones.
inline constexpr std::size_t kFirstStationColumn = 19;

// A column's value: absent (NULL), a text or a whole number.
using ColumnValue = std::variant<std::monostate, std::string, std::int64_t>;
using ColumnValues = std::array<ColumnValue, kColumns.size()>;

ColumnValues ValuesOf(const Entry& entry);
// Texts where numbers belong read as 0, and an unknown result as failed.
Entry EntryFromValues(const ColumnValues& values);

// "id, time_utc, ..."
std::string ColumnNames();
// "id TEXT NOT NULL UNIQUE, ...", in SQLite's words or PostgreSQL's.
enum class Dialect { Sqlite, Postgres };
std::string ColumnDeclarations(Dialect dialect);
// "?,?,..." or "$1,$2,...".
std::string Placeholders(Dialect dialect);

}  // namespace orv::journal
