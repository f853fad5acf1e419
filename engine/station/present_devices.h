// The family devices present, one per HID interface, each classified by the device
// check's own searches run on that interface alone; and the choice of the devices an
// operation works on (named ones, every fitting one, or the single fitting one).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "protocol/device_census.h"
#include "protocol/usb_settings.h"

namespace orv::engine::station {

struct PresentDevice {
    std::string node;  // the interface's path, e.g. /dev/hidraw3 or /dev/hidraw3#2
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    platform::HidCaps caps{};
    WatchState kind = WatchState::NoDevice;  // NoDevice: could not be opened
    std::string instance;  // empty when no single instance identifier belongs to it
    std::string portPath;  // the USB socket it is plugged into, "1-2.3"; empty when unknown
    bool permissionDenied = false;

    bool InDownloadMode() const { return kind == WatchState::DownloadDevice; }
};

std::vector<PresentDevice> ListPresentDevices(platform::Platform& platform, const UsbSettings& settings);

// What an operation needs of its devices.
struct DeviceNeed {
    std::function<bool(const PresentDevice&)> fits;
    std::string phrase;  // how the texts name a fitting device: "in download mode"
};

enum class ChoiceProblem {
    None,
    NoDevice,          // nothing fitting is present
    SeveralDevices,    // more than one fits and none was named
    NotPresent,        // a named device is not there
    PermissionDenied,  // the fitting or named device may not be opened
    NotFitting,        // a named device does not fit the operation
};

struct DeviceChoice {
    std::vector<PresentDevice> devices;  // empty unless problem is None
    ChoiceProblem problem = ChoiceProblem::None;
    std::string text;  // why nothing was chosen
};

// wanted: nodes or instance identifiers (letter case ignored); empty: the one fitting
// device, or with all every fitting device. A named device must be present, readable
// and fitting.
DeviceChoice ChooseDevices(const std::vector<PresentDevice>& present, const std::vector<std::string>& wanted,
                           bool all, const DeviceNeed& need);

}  // namespace orv::engine::station
