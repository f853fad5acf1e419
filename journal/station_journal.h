// The journal of a station running several devices at once: every device thread's
// entries go to the one station file, and whether an entry of this run was lost is
// kept for the run's end (orvane's --require-journal).
#pragma once

#include <atomic>
#include <memory>

#include "journal/journal_location.h"
#include "journal/journal_store.h"

namespace orv::journal {

class StationJournal : public Journal {
public:
    explicit StationJournal(const JournalLocation& location);
    bool Append(const Entry& entry) override;
    std::string Problem() const override { return store->Problem(); }
    // Whether an entry of this run could not be written.
    bool Lost() const { return lost; }

private:
    std::unique_ptr<JournalStore> store;
    std::atomic<bool> lost{false};
};

}  // namespace orv::journal
