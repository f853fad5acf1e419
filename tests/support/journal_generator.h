// A made-up line's journal for the dashboard's tests, benchmarks and browser test:
// stations running a station job on unit after unit (enter-download, flash, params
// set, then the "station unit" entry), some failing a step and passing on a second
// attempt, operations outside any job, firmware of several versions, and hostile
// texts (markup, quotes, SQL, control characters, invalid UTF-8 in a file name).
// The same shape and seed give the same entries.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "journal/entry.h"

namespace orv::test {

struct JournalShape {
    int stations = 3;
    std::int64_t entries = 1000;  // at least; the last unit's entries complete it
    // The first unit's start; each station starts a unit every unitEvery.
    std::chrono::sys_seconds start = std::chrono::sys_days{std::chrono::year{2026} / 12 / 1};
    std::chrono::seconds unitEvery{300};
    std::uint64_t seed = 1;
    bool hostile = true;  // some texts hostile
};

// Each entry in append order (per station in time order; stations interleaved).
void GenerateJournal(const JournalShape& shape, const std::function<void(const journal::Entry&)>& each);

// A new or existing station journal file with the entries, in large transactions.
bool FillSqliteJournal(const std::filesystem::path& file, const JournalShape& shape, std::string& problem);

// The shared table (migrated first) with the entries, by COPY, as a push leaves them.
bool FillPostgresJournal(const std::string& connection, const JournalShape& shape, std::string& problem);

}  // namespace orv::test
