// A journal in memory for the dialog logic's tests: keeps every entry, or refuses
// every append while broken.
#pragma once

#include <string>
#include <vector>

#include "journal/journal.h"

namespace orv::journal::test {

class MemoryJournal : public Journal {
public:
    bool Append(const Entry& entry) override {
        if (broken) return false;
        entries.push_back(entry);
        return true;
    }
    std::string Problem() const override { return broken ? "disk full" : ""; }
    bool broken = false;
    std::vector<Entry> entries;
};

}  // namespace orv::journal::test
