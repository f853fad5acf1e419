/*
 * Finds a HID interface to open as the link, and reads device instance identifiers for the device
 * line. Each of the three searches calls Search with an identity test and a report-shape test.
 * Search walks the census entries in platform order, skips entries that were refused or could not
 * be read, and passes the first match to HidLink::Take together with the census generation.
 * Passing the generation lets a repeat take of the same interface keep its handles. A held census
 * makes a round of searches share one reading. ScanInstances, PrefixEquals and DeviceInfoText
 * serve the device line and take no part in the HID searches.
 */
#include "link/hid_finder.h"

#include <algorithm>
#include <cctype>

#include "protocol/device_catalog.h"

namespace orv {

using platform::HidAccess;
using platform::HidCaps;
using platform::HidIdentity;

namespace {

// Any product of the touch controller's vendor is a controller.
bool ControllerIdentity(const HidIdentity& found, std::uint16_t vid, std::uint16_t pid) {
    // The vendor clause ignores vid and pid, so a device of kCapTouchId's vendor passes whatever
    // ids the caller asked for.
    return (found.vendorId == vid && found.productId == pid) || found.vendorId == kCapTouchId.vendorId;
}

bool VendorIdentity(const HidIdentity& found, std::uint16_t vid, std::uint16_t) {
    return found.vendorId == vid && found.productId != kNeverFamilyProduct;
}

bool VendorPageIdentity(const HidIdentity& found, std::uint16_t vid, std::uint16_t) {
    return found.vendorId == vid && std::any_of(kVesperDeckIds.begin(), kVesperDeckIds.end(),
                                                [&](const UsbId& id) { return id.productId == found.productId; });
}

bool ControllerShape(const HidCaps& caps) {
    return caps.inputReportByteLength == 64 && caps.outputReportByteLength == 64;
}

// A device with 64-byte input and 32-byte output fails, because the two lengths must be equal.
bool UpdaterShape(const HidCaps& caps) {
    return caps.inputReportByteLength == caps.outputReportByteLength &&
           (caps.inputReportByteLength == 64 || caps.inputReportByteLength == 32);
}

bool VendorPageShape(const HidCaps& caps) {
    return UpdaterShape(caps) && caps.usagePage == 0xFF00 && caps.usage == 1;
}

}  // namespace

HidFinder::HidFinder(platform::HidBackend& backend, HidLink& link_)
    : ownCensus(std::make_unique<InterfaceCensus>(backend)), census(*ownCensus), link(link_) {}

HidFinder::HidFinder(InterfaceCensus& census_, HidLink& link_) : census(census_), link(link_) {}

void HidFinder::HoldCensus() {
    census.Refresh();
    held = true;
}

int HidFinder::FindController(std::uint16_t vendorId, std::uint16_t productId) {
    return Search(vendorId, productId, ControllerIdentity, ControllerShape, false);
}

int HidFinder::FindByVendor(std::uint16_t vendorId, std::uint16_t expectedProductId) {
    return Search(vendorId, expectedProductId, VendorIdentity, UpdaterShape, true);
}

int HidFinder::FindVendorPage(std::uint16_t vendorId, std::uint16_t expectedProductId) {
    return Search(vendorId, expectedProductId, VendorPageIdentity, VendorPageShape, true);
}

int HidFinder::Search(std::uint16_t vendorId, std::uint16_t productId, IdentityTest identityOk,
                      ShapeTest shapeOk, bool recordIdentity) {
    // While held, this reuses the reading taken by HoldCensus; otherwise Refresh runs, and it
    // lists again only when the platform reports a change.
    const auto& interfaces = held ? census.Current() : census.Refresh();
    // The flag is cleared before any result, so a search that finds nothing, or gets no list at
    // all, leaves the link marked disconnected; only Take sets it again.
    link.SetConnected(0);
    if (!interfaces) return 0;
    for (const InterfaceEntry& entry : *interfaces) {
        if (entry.refused != platform::OpenFailure::None) {
            // The note stays set even when a later entry is taken; only TakePermissionDenied
            // clears it.
            if (entry.refused == platform::OpenFailure::PermissionDenied) permissionDenied = true;
            continue;
        }
        if (!entry.identity || !identityOk(*entry.identity, vendorId, productId)) continue;
        if (!entry.caps || !shapeOk(*entry.caps)) continue;
        // Only the updater searches record an identity, and they record the ids that were asked
        // for, not the ones the device reported.
        if (recordIdentity) activeIdentity = ActiveIdentity{vendorId, productId};
        link.Take(entry.path, *entry.caps, census.Generation());
        return 1;
    }
    return 0;
}

InstanceScanResult ScanInstances(platform::DeviceInstances& instances,
                                 const std::function<bool(std::string_view)>& accepts) {
    InstanceScanResult result;
    const auto entries = instances.list();
    if (!entries) {
        result.outcome = InstanceScanResult::Outcome::ListRefused;
        return result;
    }
    for (const auto& entry : *entries) {
        // One unreadable entry ends the whole scan as ReadFailed, even if a later entry would have
        // been accepted.
        if (!entry.readable) {
            result.outcome = InstanceScanResult::Outcome::ReadFailed;
            return result;
        }
        std::string upper = entry.id;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // The acceptance test sees the upper-cased text, so any prefixes it compares against must
        // be upper case.
        if (accepts(upper)) {
            result.accepted = std::move(upper);
            return result;
        }
    }
    return result;
}

bool PrefixEquals(std::string_view id, std::size_t n, std::string_view expected) {
    return id.substr(0, n) == expected;
}

std::string DeviceInfoText(std::string_view acceptedId) {
    // With no accepted identifier the line is empty, rather than a bare label.
    if (acceptedId.empty()) return {};
    return "Device Info\xEF\xBC\x9A" + std::string(acceptedId) + "\r\n";
}

}  // namespace orv
