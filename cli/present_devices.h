// The family devices present, one per HID interface, each classified by Flashwick's own
// watch searches run on that interface alone; and the choice of the devices a command
// works on (--device NODE|INSTANCE, --all, or the single one present).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "cli/output.h"
#include "platform/platform.h"
#include "updater/shell/device_watch.h"

namespace orv::cli {

struct PresentDevice {
    std::string node;  // the interface's path, e.g. /dev/hidraw3 or /dev/hidraw3#2
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    platform::HidCaps caps{};
    updater::WatchState kind = updater::WatchState::NoDevice;  // NoDevice: could not be opened
    std::string instance;  // empty when no single instance identifier belongs to it
    bool permissionDenied = false;

    bool InDownloadMode() const { return kind == updater::WatchState::DownloadDevice; }
};

// "download", "device", "vesper-deck", "cap-touch", "led-strip"; "unknown" for a node
// that could not be opened.
std::string KindName(updater::WatchState kind);

std::vector<PresentDevice> ListPresentDevices(platform::Platform& platform, const updater::UsbSettings& settings,
                                              Output& out);

struct DeviceChoice {
    std::vector<PresentDevice> devices;
    ExitCode code = ExitCode::Success;
    std::string text;  // why nothing was chosen
};

// wanted: nodes or instance identifiers (letter case ignored); empty: the one device
// in the mode asked for, or with all every such device. A named device must be present,
// readable and in that mode.
DeviceChoice ChooseDevices(const std::vector<PresentDevice>& present, const std::vector<std::string>& wanted,
                           bool all, bool downloadMode);

}  // namespace orv::cli
