// A small hand-made line for the dashboard's tests: two stations, six units, a few
// failures, two firmware, hostile texts; written to a SQLite journal and pushed to the
// PostgreSQL server, so that both sources answer over the same entries.
#pragma once

#include <string>
#include <vector>

#include "journal/entry.h"

namespace orv::journal::dashboard_fixture {

// "a\xffb.rom" (invalid UTF-8) and "b.rom"; their SHA-256 texts.
extern const char* const kFirmwareA;
extern const char* const kFirmwareB;
std::string ShaA();
std::string ShaB();
extern const char* const kHostileMessage;

// The entries in append order. Times are on 2026-12-16 (UTC).
std::vector<Entry> Entries();

}  // namespace orv::journal::dashboard_fixture
