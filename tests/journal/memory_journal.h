// A journal in memory for the dialog logic's tests: keeps every entry, or refuses
// every append while broken.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "journal/journal.h"

namespace orv::journal::test {

class MemoryJournal : public Journal {
public:
    // Units of a station append from their own threads, as to the real journal.
    bool Append(const Entry& entry) override {
        std::lock_guard lock(mutex);
        if (broken) return false;
        entries.push_back(entry);
        return true;
    }
    std::string Problem() const override { return broken ? "disk full" : ""; }
    bool broken = false;
    std::vector<Entry> entries;

private:
    std::mutex mutex;
};

}  // namespace orv::journal::test
