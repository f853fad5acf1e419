// DeviceCensus: how many devices of each kind one device check found, and what the
// check makes of it. The link choice of the download frames reads it.
#pragma once

#include <cstdint>

#include "protocol/device_catalog.h"

namespace orv {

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

// The catalog's kind of a state; Unknown for none or too many.
DeviceKind KindOf(WatchState state);

}  // namespace orv
