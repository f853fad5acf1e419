// The station journal as orvane writes it: the process's one station journal, shared by
// every device thread of a run.
#pragma once

#include "journal/operation_journal.h"
#include "journal/station_journal.h"

namespace orv::cli {

// The process's journal (opened on first use) and what the dialogs are given of the
// station: that journal, program "orvane", and the doctor's summary.
journal::StationJournal& RunJournal();
journal::StationHooks CommandLineStation();

}  // namespace orv::cli
