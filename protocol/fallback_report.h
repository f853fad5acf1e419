// The vendor report that switches a device in normal mode into download mode when it
// does not take command 16: report id 7, seventeen fixed bytes of the boot interface,
// zeros up to the report's end. No magic, no checksum. The virtual devices know it too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

inline constexpr std::uint8_t kFallbackReportId = 7;
// Report id and the fixed bytes: what the synchronous output report carries.
inline constexpr std::size_t kFallbackLength = 18;
inline constexpr std::array<std::uint8_t, kFallbackLength> kFallbackReport{
    kFallbackReportId, 'O', 'R', 'V', 'A', 'N', 'E', ' ', 'B', 'O', 'O', 'T', 'L', 'O', 'A', 'D', 'E', 'R'};

}  // namespace orv
