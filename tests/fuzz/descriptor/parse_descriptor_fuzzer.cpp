// Feeds arbitrary bytes to the report-descriptor parsers, as a device could send them:
// the whole-interface walk and the walk per top-level collection.
// Besides sanitizer findings it aborts when the same bytes parse to different results,
// or when a collection's report id lists are not ascending and free of repeats (the
// composite reader looks ids up in them), or a collection has a length but no ids.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/report_descriptor.h"

namespace {

bool SameCaps(const orv::platform::HidCaps& a, const orv::platform::HidCaps& b) {
    return a.usage == b.usage && a.usagePage == b.usagePage &&
           a.inputReportByteLength == b.inputReportByteLength &&
           a.outputReportByteLength == b.outputReportByteLength;
}

bool StrictlyAscending(const std::vector<std::uint8_t>& ids) {
    return std::adjacent_find(ids.begin(), ids.end(),
                              [](std::uint8_t a, std::uint8_t b) { return a >= b; }) == ids.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> descriptor(data, size);
    if (!SameCaps(orv::ParseReportDescriptor(descriptor), orv::ParseReportDescriptor(descriptor)))
        std::abort();

    const auto collections = orv::ParseTopLevelCollections(descriptor);
    if (collections != orv::ParseTopLevelCollections(descriptor)) std::abort();
    // Every collection opens with at least a two-byte item.
    if (collections.size() > size / 2) std::abort();
    for (const auto& collection : collections) {
        if (!StrictlyAscending(collection.inputIds) || !StrictlyAscending(collection.outputIds))
            std::abort();
        // A length comes from reports, so it names their ids (an item of zero bits names
        // an id without giving a length).
        if ((collection.inputIds.empty() && collection.caps.inputReportByteLength != 0) ||
            (collection.outputIds.empty() && collection.caps.outputReportByteLength != 0))
            std::abort();
    }
    return 0;
}
