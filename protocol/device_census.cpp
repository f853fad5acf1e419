/*
 * Reduces a DeviceCensus to one WatchState and maps that state to the catalog's DeviceKind.
 * Classify accepts a single device only when its count is exactly 1 and every other count is 0.
 * Any other census that is not all zero becomes TooMany. KindOf turns both NoDevice and TooMany
 * into Unknown.
 */
#include "protocol/device_census.h"

namespace orv {

namespace {

// Every count other than the one named is 0.
bool Only(const DeviceCensus& c, std::uint16_t DeviceCensus::*field) {
    // Lists all six counts of DeviceCensus; a count left out here would go unchecked by Only.
    const std::uint16_t DeviceCensus::*all[] = {
        &DeviceCensus::downloadCount, &DeviceCensus::deviceCount,   &DeviceCensus::vesperDeckCount,
        &DeviceCensus::deviceAltCount, &DeviceCensus::capTouchCount, &DeviceCensus::ledStripCount};
    for (auto other : all)
        if (other != field && c.*other != 0) return false;
    return c.*field == 1;
}

}  // namespace

WatchState Classify(const DeviceCensus& c) {
    if (c.downloadCount == 0 && c.deviceCount == 0 && c.vesperDeckCount == 0 &&
        c.deviceAltCount == 0 && c.capTouchCount == 0 && c.ledStripCount == 0)
        return WatchState::NoDevice;
    // deviceCount and deviceAltCount both give Device, but each must be alone: one of each (1 and
    // 1) fails both tests and falls through to TooMany.
    if (Only(c, &DeviceCensus::deviceCount) || Only(c, &DeviceCensus::deviceAltCount)) return WatchState::Device;
    if (Only(c, &DeviceCensus::vesperDeckCount)) return WatchState::VesperDeck;
    if (Only(c, &DeviceCensus::capTouchCount)) return WatchState::CapTouch;
    if (Only(c, &DeviceCensus::ledStripCount)) return WatchState::LedStrip;
    if (Only(c, &DeviceCensus::downloadCount)) return WatchState::DownloadDevice;
    // A count of 2 or more in any field also ends here, e.g. deviceCount 2 with all else 0.
    return WatchState::TooMany;
}

DeviceKind KindOf(WatchState state) {
    switch (state) {
    case WatchState::DownloadDevice: return DeviceKind::Download;
    case WatchState::Device: return DeviceKind::Device;
    case WatchState::VesperDeck: return DeviceKind::VesperDeck;
    case WatchState::CapTouch: return DeviceKind::CapTouch;
    case WatchState::LedStrip: return DeviceKind::LedStrip;
    case WatchState::NoDevice:
    case WatchState::TooMany: break;
    }
    return DeviceKind::Unknown;
}

}  // namespace orv
