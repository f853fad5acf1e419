#include "link/interface_census.h"

#include <atomic>

namespace orv {

namespace {
// Generations are unique across every census of the process, so a link taken through
// one census never mistakes another's generation for its own.
std::atomic<std::uint64_t> lastGeneration{0};
}  // namespace

using platform::HidAccess;
using platform::OpenFailure;

InterfaceCensus::InterfaceCensus(platform::HidBackend& backend_) : backend(backend_) {}

void InterfaceCensus::Describe(InterfaceEntry& entry) {
    entry.refused = OpenFailure::None;
    // The query handle lives only as long as the two questions.
    if (auto query = backend.open(entry.path, HidAccess::Query, &entry.refused)) {
        entry.identity = query->attributes();
        if (entry.identity) entry.caps = query->capabilities();
    } else if (entry.refused == OpenFailure::None) {
        entry.refused = OpenFailure::Other;
    }
}

const std::optional<std::vector<InterfaceEntry>>& InterfaceCensus::Refresh() {
    const auto count = backend.changeCount();
    if (read && count && count == lastCount) {
        // Nothing came or went; an interface refused before may be open to us now.
        if (!entries) return entries;
        for (InterfaceEntry& entry : *entries) {
            if (entry.refused == OpenFailure::None) continue;
            Describe(entry);
            if (entry.refused == OpenFailure::None) generation = ++lastGeneration;
        }
        return entries;
    }

    generation = ++lastGeneration;
    read = true;
    lastCount = count;
    const auto paths = backend.listInterfaces();
    if (!paths) {
        entries.reset();
        return entries;
    }
    std::vector<InterfaceEntry> fresh(paths->size());
    for (std::size_t i = 0; i < paths->size(); ++i) {
        fresh[i].path = (*paths)[i];
        Describe(fresh[i]);
    }
    entries = std::move(fresh);
    return entries;
}

}  // namespace orv
