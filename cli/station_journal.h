// The station journal as orvane writes it: every device operation of every device
// thread goes to the one station file; whether an entry was lost is kept for
// --require-journal.
#pragma once

#include <atomic>

#include "journal/journal_store.h"
#include "journal/operation_journal.h"

namespace orv::cli {

class CommandLineJournal : public journal::Journal {
public:
    CommandLineJournal();
    bool Append(const journal::Entry& entry) override;
    std::string Problem() const override { return store->Problem(); }
    // Whether an entry of this run could not be written.
    bool Lost() const { return lost; }

private:
    std::unique_ptr<journal::JournalStore> store;
    std::atomic<bool> lost{false};
};

// The process's journal (opened on first use) and what the dialogs are given of the
// station: that journal, program "orvane", and the doctor's summary.
CommandLineJournal& StationJournal();
journal::StationHooks CommandLineStation();

}  // namespace orv::cli
