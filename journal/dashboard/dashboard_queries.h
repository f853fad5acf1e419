// The dashboard's SQL, one fixed text per question and database. Parameters:
//   yield:           $1 station or NULL, $2 JSON array of bucket bounds (the first is from,
//                    the last to), $3 1 per station / 0 line, $4 from, $5 to
//   failures:        $1 station or NULL, $2 from, $3 to, $4 limit
//   firmwareInField: $1 station or NULL
//   unitsFirmware:   $1 station or NULL, $2 from, $3 to, $4 limit
//   history:         $1 instance, $2 limit
//   newest:          $1 after seq, $2 limit
//   stations:        none
// Entry rows are seq and then the journal's columns in columns.h's order.
#pragma once

#include <string>

namespace orv::journal::dashboard {

struct Queries {
    std::string yield;
    std::string failures;
    std::string firmwareInField;
    std::string unitsFirmware;
    std::string history;
    std::string newest;
    std::string stations;
};

const Queries& PostgresQueries();
const Queries& SqliteQueries();

}  // namespace orv::journal::dashboard
