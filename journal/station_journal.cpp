/*
 * Passes each entry to the store opened from the location and, once any append fails, keeps lost
 * set atomically.
 */
#include "journal/station_journal.h"

namespace orv::journal {

StationJournal::StationJournal(const JournalLocation& location) : store(OpenStationJournal(location)) {}

bool StationJournal::Append(const Entry& entry) {
    if (store->Append(entry)) return true;
    lost = true;
    return false;
}

}  // namespace orv::journal
