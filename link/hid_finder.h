// HidFinder: the HID searches that open the first fitting interface as the HidLink,
// and the instance scan that fills a device line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "link/hid_link.h"
#include "link/interface_census.h"
#include "platform/hid.h"
#include "platform/instances.h"
#include "protocol/active_identity.h"

namespace orv {

// Vendor id searched for and the caller's expected product id, recorded by the
// updater's searches when they take a device.
class HidFinder {
public:
    // A finder with a census of its own, or one that shares another finder's census.
    HidFinder(platform::HidBackend& backend, HidLink& link);
    HidFinder(InterfaceCensus& census, HidLink& link);

    InterfaceCensus& Census() { return census; }

    // Orvane Utility: vendor and product id equal, or vendor id 0x2965; 64-byte reports.
    int FindController(std::uint16_t vendorId, std::uint16_t productId);
    // Flashwick: vendor id equal, product id not 0x8888; reports both 64 or both 32.
    int FindByVendor(std::uint16_t vendorId, std::uint16_t expectedProductId);
    // Flashwick: as FindByVendor, product 0xF8FF or 0xF6FF, usage page 0xFF00, usage 1.
    int FindVendorPage(std::uint16_t vendorId, std::uint16_t expectedProductId);

    // While held, the searches look at one reading of the interfaces, taken when the
    // hold began: a census of many searches lists the interfaces once.
    void HoldCensus();
    void ReleaseCensus() { held = false; }

    // Whether a search since the last call found a node it may not open for lack of
    // permission (the node counts as not taken); clears the note.
    bool TakePermissionDenied() { return std::exchange(permissionDenied, false); }

    const ActiveIdentity& GetActiveIdentity() const { return activeIdentity; }
    void SetActiveIdentity(const ActiveIdentity& identity) { activeIdentity = identity; }

private:
    using IdentityTest = bool (*)(const platform::HidIdentity& found, std::uint16_t vendorId,
                                  std::uint16_t productId);
    using ShapeTest = bool (*)(const platform::HidCaps& caps);
    int Search(std::uint16_t vendorId, std::uint16_t productId, IdentityTest identityOk,
               ShapeTest shapeOk, bool recordIdentity);

    std::unique_ptr<InterfaceCensus> ownCensus;
    InterfaceCensus& census;
    HidLink& link;
    bool held = false;
    ActiveIdentity activeIdentity;
    bool permissionDenied = false;
};

// Instance scan: walks every present device's instance identifier, upper-cased, and
// stops at the first one the acceptance test takes.
struct InstanceScanResult {
    enum class Outcome { ListRefused, ReadFailed, Done } outcome = Outcome::Done;
    std::string accepted;  // upper-case identifier, empty when none was accepted
};
InstanceScanResult ScanInstances(platform::DeviceInstances& instances,
                                 const std::function<bool(std::string_view)>& accepts);

// Compares the first n characters of id with prefix; a shorter id is compared whole.
bool PrefixEquals(std::string_view id, std::size_t n, std::string_view expected);

// The device line's text for an accepted identifier: "Device Info", a full-width
// colon, the identifier and a line end.
std::string DeviceInfoText(std::string_view acceptedId);

}  // namespace orv
