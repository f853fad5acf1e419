#include "link/device_check.h"

namespace orv {

// Counts attached devices by a fixed series of HID searches held between HoldCensus and
// ReleaseCensus, adding each search's result to its census field. The Device's identity comes from
// the settings only when usbVid is non-zero.
DeviceCensus TakeCensus(HidFinder& finder, const UsbSettings& settings) {
    finder.HoldCensus();
    DeviceCensus c;
    for (std::uint16_t vendor : kDownloadVendors) c.downloadCount += finder.FindByVendor(vendor, vendor);
    // The Device's identity unless the settings file names another.
    const UsbId device = settings.usbVid != 0 ? UsbId{settings.usbVid, settings.usbPid} : kDeviceId;
    c.deviceCount += finder.FindByVendor(device.vendorId, device.productId);
    c.vesperDeckCount += finder.FindVendorPage(kVesperDeckIds[1].vendorId, kVesperDeckIds[1].productId);
    for (const UsbId alternate : kDeviceAlternateIds)
        c.deviceAltCount += finder.FindByVendor(alternate.vendorId, alternate.productId);
    c.capTouchCount += finder.FindByVendor(kCapTouchId.vendorId, kCapTouchId.productId);
    c.ledStripCount += finder.FindByVendor(kLedStripId.vendorId, kLedStripId.productId);
    finder.ReleaseCensus();
    return c;
}

}  // namespace orv
