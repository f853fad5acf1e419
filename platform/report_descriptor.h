// Report descriptor walk: the top-level usage and the report lengths of a HID
// interface, counted the way the device link compares them, as a whole or for each
// top-level collection.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/hid.h"

namespace orv {

// Walks the short items of a report descriptor. Each Input and Output item adds
// Report Size x Report Count bits to its report id's total; the longest report of a
// kind, in whole bytes plus one for the id byte (numbered or not), is its length; a
// kind with no report has length 0. Feature items do not count. The usage page and
// usage are those in force at the first application collection.
// The bytes come from the device: any input is safe, parsing stops at a truncated item.
platform::HidCaps ParseReportDescriptor(std::span<const std::uint8_t> descriptor);

// One top-level application collection: its own usage, its lengths counted as above
// over its own items only, and the report ids of its input and output items in
// ascending order (0 for unnumbered reports). An id declared in two collections is in
// both lists.
struct HidCollection {
    platform::HidCaps caps;
    std::vector<std::uint8_t> inputIds;
    std::vector<std::uint8_t> outputIds;

    bool operator==(const HidCollection&) const = default;
};

// The top-level application collections in descriptor order. Items outside them (and
// in top-level collections of other kinds) belong to none.
std::vector<HidCollection> ParseTopLevelCollections(std::span<const std::uint8_t> descriptor);

}  // namespace orv
