// The device watch: every tick of timer 1 fills the device information line, takes
// the census of fifteen HID searches and turns it into the title and the enabled
// operation buttons. The searches leave the HID link on the last device taken.
#pragma once

#include <cstdint>
#include <string_view>

#include "link/device_check.h"
#include "platform/instances.h"
#include "updater/shell/updater_state.h"
#include "updater/shell/updater_view.h"
#include "protocol/usb_settings.h"

namespace orv::updater {

inline constexpr int kWatchTimer = 1;
inline constexpr auto kWatchPeriod = std::chrono::milliseconds(500);

// Whether the state table enables Connect, or Default, for a device check's state.
bool OffersConnect(WatchState state);
bool OffersDefault(WatchState state);

// The device information line's acceptance list, for an upper-case identifier.
bool WatchAccepts(std::string_view id, const UsbSettings& settings);

class DeviceWatch {
public:
    DeviceWatch(UpdaterView& view, HidFinder& finder, platform::DeviceInstances& instances,
                const UsbSettings& settings);

    // One tick of a timer. While a message box of the information line is open,
    // a tick does nothing, so the boxes never pile up.
    void Tick(int timerId, UpdaterState& state);
    // Start-up: census and classification, without the line or the face cycle.
    void StartupCheck(UpdaterState& state);

    std::uint8_t DownloadFaceCounter() const { return downloadFaceCounter; }

private:
    void ShowDeviceLine();
    // The title and the buttons of a state; the download-device state leaves
    // Download and Erase to its caller.
    void ApplyState(WatchState watchState, const char* title);
    const char* NextDownloadTitle();

    UpdaterView& view;
    HidFinder& finder;
    platform::DeviceInstances& instances;
    const UsbSettings& settings;
    std::uint8_t downloadFaceCounter = 0;
    bool lineBoxOpen = false;
};

}  // namespace orv::updater
