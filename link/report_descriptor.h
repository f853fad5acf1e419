// Report descriptor walk: the top-level usage and the report lengths of a HID
// interface, counted the way the device link compares them.
#pragma once

#include <cstdint>
#include <span>

#include "platform/hid.h"

namespace orv {

// Walks the short items of a report descriptor. Each Input and Output item adds
// Report Size x Report Count bits to its report id's total; the longest report of a
// kind, in whole bytes plus one for the id byte (numbered or not), is its length; a
// kind with no report has length 0. Feature items do not count. The usage page and
// usage are those in force at the first application collection.
// The bytes come from the device: any input is safe, parsing stops at a truncated item.
platform::HidCaps ParseReportDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace orv
