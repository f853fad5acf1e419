/*
 * Builds the list of present devices from an InterfaceCensus, one entry per HID interface. Each
 * openable interface is classified by running an updater DeviceWatch on a platform limited to that
 * one node. Interfaces that could not be opened for permission reasons are kept, marked, so
 * ChooseDevices can say why nothing was chosen. NameInstances then attaches an instance identifier
 * only where it is unambiguous. ChooseDevices picks the devices a command works on, either by node
 * or instance name or by mode.
 */
#include "cli/present_devices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cli/event_updater_view.h"
#include "cli/one_node_platform.h"
#include "link/hid_finder.h"
#include "link/interface_census.h"

namespace orv::cli {

namespace {

using updater::WatchState;

std::string Upper(std::string text) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string InstancePrefix(std::uint16_t vendorId, std::uint16_t productId) {
    char prefix[32];
    // Vendor 0x1234 and product 0x00AB give "USB\VID_1234&PID_00AB\": four uppercase hex digits
    // each. Entry identifiers are uppercased before comparison, so the match ignores case.
    std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_%04X\\", vendorId, productId);
    return prefix;
}

// The watch's fifteen searches on this interface alone.
WatchState KindOf(platform::Platform& platform, const std::string& node, const updater::UsbSettings& settings,
                  Output& out) {
    OneNodePlatform one(platform, node);
    HidLink link(one.hid(), LinkFlavor::Updater);
    HidFinder finder(one.hid(), link);
    EventUpdaterView view(out, node, std::nullopt);
    updater::DeviceWatch watch(view, finder, one.instances(), settings);
    // Classify turns the census into one WatchState; the caller drops NoDevice and TooMany.
    return updater::Classify(watch.TakeCensus());
}

// An instance identifier belongs to a device when it is the only one with the device's
// vendor and product and no other interface has them.
void NameInstances(std::vector<PresentDevice>& devices, platform::DeviceInstances& instances) {
    const auto entries = instances.list();
    if (!entries) return;
    for (PresentDevice& device : devices) {
        // Refused interfaces have no identity, so they get no instance identifier.
        if (device.permissionDenied) continue;
        // The count includes the device itself, so 1 means no other listed interface shares its
        // vendor and product. The interfaces of one composite device therefore never get an
        // identifier.
        const auto sameIds = std::count_if(devices.begin(), devices.end(), [&](const PresentDevice& other) {
            return other.vendorId == device.vendorId && other.productId == device.productId;
        });
        const std::string prefix = InstancePrefix(device.vendorId, device.productId);
        std::vector<std::string> matching;
        for (const platform::InstanceEntry& entry : *entries)
            if (entry.readable && Upper(entry.id).starts_with(prefix)) matching.push_back(Upper(entry.id));
        // Both counts must be exactly one; otherwise instance stays empty and the device can be
        // named only by node.
        if (sameIds == 1 && matching.size() == 1) device.instance = matching.front();
    }
}

bool Names(const PresentDevice& device, const std::string& wanted) {
    // The node must match exactly, while the stored instance is already uppercase, so only wanted
    // is uppercased. An empty instance never matches.
    return device.node == wanted || (!device.instance.empty() && device.instance == Upper(wanted));
}

}  // namespace

// NoDevice and TooMany fall through to "unknown".
std::string KindName(WatchState kind) {
    switch (kind) {
    case WatchState::DownloadDevice: return "download";
    case WatchState::Device: return "device";
    case WatchState::VesperDeck: return "vesper-deck";
    case WatchState::CapTouch: return "cap-touch";
    case WatchState::LedStrip: return "led-strip";
    case WatchState::NoDevice:
    case WatchState::TooMany: break;
    }
    return "unknown";
}

std::vector<PresentDevice> ListPresentDevices(platform::Platform& platform, const updater::UsbSettings& settings,
                                              Output& out) {
    std::vector<PresentDevice> devices;
    InterfaceCensus census(platform.hid());
    const auto& entries = census.Refresh();
    // When the census fails, the result is an empty list with no error of its own.
    if (!entries) return devices;
    for (const InterfaceEntry& entry : *entries) {
        PresentDevice device;
        device.node = entry.path;
        // Kept with zero ids and a NoDevice kind, so ChooseDevices can answer with a permission
        // refusal.
        if (entry.refused == platform::OpenFailure::PermissionDenied) {
            device.permissionDenied = true;
            devices.push_back(device);
            continue;
        }
        // Interfaces whose identity or capabilities are unknown, without a permission refusal, are
        // left out entirely.
        if (!entry.identity || !entry.caps) continue;
        device.vendorId = entry.identity->vendorId;
        device.productId = entry.identity->productId;
        device.caps = *entry.caps;
        device.kind = KindOf(platform, entry.path, settings, out);
        if (device.kind != WatchState::NoDevice && device.kind != WatchState::TooMany) devices.push_back(device);
    }
    NameInstances(devices, platform.instances());
    return devices;
}

DeviceChoice ChooseDevices(const std::vector<PresentDevice>& present, const std::vector<std::string>& wanted,
                           bool all, bool downloadMode) {
    const char* mode = downloadMode ? "download mode" : "normal mode";
    DeviceChoice choice;
    // With no names given, every readable device in the requested mode is a candidate.
    if (wanted.empty()) {
        for (const PresentDevice& device : present)
            if (!device.permissionDenied && device.InDownloadMode() == downloadMode) choice.devices.push_back(device);
        if (choice.devices.empty()) {
            const bool refused = std::any_of(present.begin(), present.end(),
                                             [](const PresentDevice& device) { return device.permissionDenied; });
            // Permission is blamed only when nothing could be chosen and at least one interface
            // was refused.
            choice.code = refused ? ExitCode::PermissionDenied : ExitCode::NoDevice;
            choice.text = refused ? "no device in " + std::string(mode) +
                                        " could be opened: permission denied (is the udev rule installed?)"
                                  : "no device in " + std::string(mode);
        } else if (choice.devices.size() > 1 && !all) {
            choice.code = ExitCode::NoDevice;
            choice.text = std::to_string(choice.devices.size()) + " devices in " + mode +
                          ": choose with --device NODE|INSTANCE";
            for (const PresentDevice& device : choice.devices) choice.text += " " + device.node;
            choice.devices.clear();
        }
        return choice;
    }
    // When names are given, all has no effect. Each name must resolve, and the first failure
    // replaces the whole choice, dropping devices already found.
    for (const std::string& name : wanted) {
        const auto found = std::find_if(present.begin(), present.end(),
                                        [&](const PresentDevice& device) { return Names(device, name); });
        if (found == present.end()) {
            choice = {{}, ExitCode::NoDevice, name + ": no such device"};
            return choice;
        }
        if (found->permissionDenied) {
            choice = {{}, ExitCode::PermissionDenied, name + ": permission denied (is the udev rule installed?)"};
            return choice;
        }
        if (found->InDownloadMode() != downloadMode) {
            choice = {{}, ExitCode::NoDevice, name + ": not in " + mode};
            return choice;
        }
        choice.devices.push_back(*found);
    }
    return choice;
}

}  // namespace orv::cli
