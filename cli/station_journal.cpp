/*
 * Opens the process's single station journal on first use and pairs it with orvane's identity and
 * the doctor's summary.
 */
#include "cli/station_journal.h"

#include "doctor/gather.h"

namespace orv::cli {

journal::StationJournal& RunJournal() {
    static journal::StationJournal journal(journal::LocateJournal());
    return journal;
}

journal::StationHooks CommandLineStation() {
    return {&RunJournal(), {"orvane", journal::kProgramVersion, journal::HostName()}, doctor::StationSummary};
}

}  // namespace orv::cli
