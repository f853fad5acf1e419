// DeviceCensus: how many devices of each kind one device check found, and what the
// check makes of it. The link choice of the download frames reads it.
#pragma once

#include <cstdint>

namespace orv {

// Vendor ids of devices in download mode, in the order the watch searches them.
// 0xDF55 is not one of them.
inline constexpr std::uint16_t kDownloadVendors[] = {0xDF50, 0xDF51, 0xDF52, 0xDF53, 0xDF54,
                                                     0xDF56, 0xDF57, 0xDF58, 0xDF59};

struct DeviceCensus {
    std::uint16_t downloadCount = 0;
    std::uint16_t deviceCount = 0;
    std::uint16_t vesperDeckCount = 0;
    std::uint16_t deviceAltCount = 0;
    std::uint16_t capTouchCount = 0;
    std::uint16_t ledStripCount = 0;
};

// What one device check found: nothing, exactly one device of a kind, or a mix no
// operation may run on (TooMany: the operations would otherwise run on whichever
// device the last search took, which need not be the one in download mode).
enum class WatchState { NoDevice, Device, VesperDeck, CapTouch, LedStrip, DownloadDevice, TooMany };

WatchState Classify(const DeviceCensus& census);

}  // namespace orv
