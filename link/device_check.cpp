#include "link/device_check.h"

namespace orv {

namespace {

// The Device's identity unless the settings file names another.
constexpr std::uint16_t kDeviceVendor = 0x1AAD;
constexpr std::uint16_t kDeviceProduct = 0x000F;

}  // namespace

DeviceCensus TakeCensus(HidFinder& finder, const UsbSettings& settings) {
    finder.HoldCensus();
    DeviceCensus c;
    for (std::uint16_t vendor : kDownloadVendors) c.downloadCount += finder.FindByVendor(vendor, vendor);
    const bool configured = settings.usbVid != 0;
    c.deviceCount += finder.FindByVendor(configured ? settings.usbVid : kDeviceVendor,
                                         configured ? settings.usbPid : kDeviceProduct);
    c.vesperDeckCount += finder.FindVendorPage(0x05AC, 0xF6FF);
    c.deviceAltCount += finder.FindByVendor(0x8342, 0x010A);
    c.deviceAltCount += finder.FindByVendor(0x1FF7, 0x0007);
    c.capTouchCount += finder.FindByVendor(0x2965, 0x5023);
    c.ledStripCount += finder.FindByVendor(0x126C, 0x4352);
    finder.ReleaseCensus();
    return c;
}

}  // namespace orv
