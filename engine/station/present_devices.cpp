/*
 * Lists the HID interfaces of present devices and picks the ones an operation works on.
 * ListPresentDevices takes one census of every interface and classifies each openable one by
 * running the device check's census through a OneNodePlatform on that node alone. Interfaces
 * refused for permission stay in the list, flagged. Instance identifiers are then attached by USB
 * socket, or by unique ids. ChooseDevices either matches the named devices, by node or upper-cased
 * instance, or takes the fitting ones, and refuses when several fit without all.
 */
#include "engine/station/present_devices.h"

#include <algorithm>
#include <cctype>

#include "link/device_check.h"
#include "engine/station/one_node_platform.h"
#include "link/hid_finder.h"
#include "link/interface_census.h"
#include "protocol/device_catalog.h"

namespace orv::engine::station {

namespace {

std::string Upper(std::string text) {
    // The unsigned char parameter keeps std::toupper defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The watch's fifteen searches on this interface alone.
WatchState KindOf(platform::Platform& platform, const std::string& node, const UsbSettings& settings) {
    // Link and finder exist only for this call, and the census sees this node alone.
    OneNodePlatform one(platform, node);
    HidLink link(one.hid(), LinkFlavor::Updater);
    HidFinder finder(one.hid(), link);
    return Classify(TakeCensus(finder, settings));
}

// An instance identifier belongs to a device when it is listed for the device's USB
// socket with the device's vendor and product; for a device of no known socket, when it
// is the only one with its vendor and product and no other interface has them.
void NameInstances(std::vector<PresentDevice>& devices, platform::DeviceInstances& instances) {
    const auto entries = instances.list();
    if (!entries) return;
    for (PresentDevice& device : devices) {
        if (device.permissionDenied) continue;
        // sameIds includes the device itself, so 1 means no other listed device shows the same
        // vendor and product.
        const auto sameIds = std::count_if(devices.begin(), devices.end(), [&](const PresentDevice& other) {
            return other.vendorId == device.vendorId && other.productId == device.productId;
        });
        std::vector<std::string> matching;
        std::vector<std::string> inSocket;
        for (const platform::InstanceEntry& entry : *entries) {
            const auto parsed = ParseInstanceId(entry.id);
            // Entries that cannot be read, do not parse, carry no instance part, or show other ids
            // are not candidates.
            if (!entry.readable || !parsed || parsed->instance.empty() ||
                parsed->id != UsbId{device.vendorId, device.productId})
                continue;
            matching.push_back(Upper(entry.id));
            if (!device.portPath.empty() && entry.portPath == device.portPath) inSocket.push_back(Upper(entry.id));
        }
        // A match on the socket wins. For example, two identical boards in sockets 1-2 and 1-3
        // each get the one entry listed for their own socket, while the unique-ids rule would fail
        // for both because sameIds is 2. Ids are stored upper-cased so that Names can compare them
        // ignoring case.
        if (inSocket.size() == 1)
            device.instance = inSocket.front();
        else if (sameIds == 1 && matching.size() == 1)
            device.instance = matching.front();
    }
}

bool Names(const PresentDevice& device, const std::string& wanted) {
    // Nodes compare exactly; only the instance comparison upper-cases wanted, matching how
    // NameInstances stores it.
    return device.node == wanted || (!device.instance.empty() && device.instance == Upper(wanted));
}

}  // namespace

std::vector<PresentDevice> ListPresentDevices(platform::Platform& platform, const UsbSettings& settings) {
    std::vector<PresentDevice> devices;
    InterfaceCensus census(platform.hid());
    const auto& entries = census.Refresh();
    // Without a census result the list is empty, and ChooseDevices then reports NoDevice or
    // NotPresent.
    if (!entries) return devices;
    for (const InterfaceEntry& entry : *entries) {
        PresentDevice device;
        device.node = entry.path;
        device.portPath = platform.hid().portPath(entry.path);
        // A refused interface keeps only its node and port, so the choice can say permission
        // denied instead of no device.
        if (entry.refused == platform::OpenFailure::PermissionDenied) {
            device.permissionDenied = true;
            devices.push_back(device);
            continue;
        }
        // Interfaces that gave no identity or capabilities are dropped.
        if (!entry.identity || !entry.caps) continue;
        device.vendorId = entry.identity->vendorId;
        device.productId = entry.identity->productId;
        device.caps = *entry.caps;
        device.kind = KindOf(platform, entry.path, settings);
        // Interfaces classified NoDevice or TooMany are left out.
        if (device.kind != WatchState::NoDevice && device.kind != WatchState::TooMany) devices.push_back(device);
    }
    // Instances are named only after the whole list is built, because the unique-ids rule counts
    // across all listed devices.
    NameInstances(devices, platform.instances());
    return devices;
}

DeviceChoice ChooseDevices(const std::vector<PresentDevice>& present, const std::vector<std::string>& wanted,
                           bool all, const DeviceNeed& need) {
    DeviceChoice choice;
    if (wanted.empty()) {
        std::string others;  // what is there but does not fit
        for (const PresentDevice& device : present) {
            if (!device.permissionDenied && need.fits(device))
                choice.devices.push_back(device);
            else if (!device.permissionDenied)
                others += " " + device.node + " (" + std::string(KindName(KindOf(device.kind))) + ")";
        }
        if (choice.devices.empty()) {
            const bool refused = std::any_of(present.begin(), present.end(),
                                             [](const PresentDevice& device) { return device.permissionDenied; });
            // Permission denied is reported only when nothing fits and at least one interface was
            // refused; otherwise the text lists what is present.
            choice.problem = refused ? ChoiceProblem::PermissionDenied : ChoiceProblem::NoDevice;
            choice.text = refused ? "no device " + need.phrase +
                                        " could be opened: permission denied (is the udev rule installed?)"
                                  : "no device " + need.phrase + (others.empty() ? "" : "; present:" + others);
        } else if (choice.devices.size() > 1 && !all) {
            choice.problem = ChoiceProblem::SeveralDevices;
            choice.text = std::to_string(choice.devices.size()) + " devices " + need.phrase + ":";
            for (const PresentDevice& device : choice.devices) choice.text += " " + device.node;
            // The list is emptied so that devices stays empty whenever problem is not None.
            choice.devices.clear();
        }
        return choice;
    }
    for (const std::string& name : wanted) {
        const auto found = std::find_if(present.begin(), present.end(),
                                        [&](const PresentDevice& device) { return Names(device, name); });
        // Names are checked in order, and the first bad one ends the choice with nothing chosen; a
        // name given twice selects the same device twice.
        if (found == present.end()) return {{}, ChoiceProblem::NotPresent, name + ": no such device"};
        if (found->permissionDenied)
            return {{}, ChoiceProblem::PermissionDenied, name + ": permission denied (is the udev rule installed?)"};
        if (!need.fits(*found))
            return {{}, ChoiceProblem::NotFitting,
                    name + " (" + std::string(KindName(KindOf(found->kind))) + ") is no device " + need.phrase};
        choice.devices.push_back(*found);
    }
    return choice;
}

}  // namespace orv::engine::station
