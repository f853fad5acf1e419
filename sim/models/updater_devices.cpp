#include "sim/models/updater_devices.h"

namespace orv::sim {

namespace {
DeviceIdentity Identity(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t reportLength,
                        const char* name, std::uint16_t usagePage = 0xFF00, std::uint16_t usage = 1) {
    return {vendorId, productId, reportLength, reportLength, usagePage, usage, "", name};
}
}  // namespace

DownloadDevice::DownloadDevice(std::uint16_t vendorId, std::uint16_t productId,
                               std::uint16_t reportLength)
    : QuietDevice(Identity(vendorId, productId ? productId : vendorId, reportLength,
                           "Download Device")) {}

NormalDevice::NormalDevice(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t reportLength)
    : QuietDevice(Identity(vendorId, productId, reportLength, "The Device")) {}

VesperDeck::VesperDeck(std::uint16_t productId, std::uint16_t usagePage, std::uint16_t usage,
                       std::uint16_t reportLength)
    : QuietDevice(Identity(0x05AC, productId, reportLength, "Vesper Deck", usagePage, usage)) {}

}  // namespace orv::sim
