// The journal's entries as text for people (one line each), JSON Lines (one object
// per line) and CSV (RFC 4180, with a header row; a cell a spreadsheet would run as a
// formula starts with a quote mark). Text escapes control characters for terminals.
#pragma once

#include <ostream>
#include <span>

#include <nlohmann/json.hpp>

#include "journal/journal_store.h"

namespace orv::journal {

// An entry's fields as --json prints them, in column order; the firmware's (and any
// empty firmware text) are null without firmware.
nlohmann::ordered_json EntryJson(const Entry& entry);

void WriteText(std::ostream& out, std::span<const StoredEntry> entries);
void WriteJsonLines(std::ostream& out, std::span<const StoredEntry> entries);
void WriteCsv(std::ostream& out, std::span<const StoredEntry> entries);

}  // namespace orv::journal
