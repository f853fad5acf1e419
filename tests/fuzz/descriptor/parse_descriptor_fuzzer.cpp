// Feeds arbitrary bytes to the report-descriptor parser, as a device could send them.
// Besides sanitizer findings it aborts when the same bytes parse to different results.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "link/report_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> descriptor(data, size);
    const orv::platform::HidCaps first = orv::ParseReportDescriptor(descriptor);
    const orv::platform::HidCaps again = orv::ParseReportDescriptor(descriptor);
    if (first.usage != again.usage || first.usagePage != again.usagePage ||
        first.inputReportByteLength != again.inputReportByteLength ||
        first.outputReportByteLength != again.outputReportByteLength)
        std::abort();
    return 0;
}
