#include "cli/station_journal.h"

#include "doctor/gather.h"
#include "journal/journal_location.h"

namespace orv::cli {

CommandLineJournal::CommandLineJournal() : store(journal::OpenStationJournal(journal::LocateJournal())) {}

bool CommandLineJournal::Append(const journal::Entry& entry) {
    if (store->Append(entry)) return true;
    lost = true;
    return false;
}

CommandLineJournal& StationJournal() {
    static CommandLineJournal journal;
    return journal;
}

journal::StationHooks CommandLineStation() {
    return {&StationJournal(), {"orvane", journal::kProgramVersion, journal::HostName()}, doctor::StationSummary};
}

}  // namespace orv::cli
