// The identities the updater's device watch tells apart: download-mode devices, the
// Device in normal mode and the Vesper Deck. They take every output report and
// answer nothing yet; the download protocol comes on top of these.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/models/device_model.h"

namespace orv::sim {

// A device that records what it is sent and never answers.
class QuietDevice : public DeviceModel {
public:
    explicit QuietDevice(DeviceIdentity identity) : id(std::move(identity)) {}
    const DeviceIdentity& identity() const override { return id; }
    std::vector<Report> onOutputReport(std::span<const std::uint8_t> report) override {
        log.emplace_back(report.begin(), report.end());
        return {};
    }
    const std::vector<Report>& received() const { return log; }

private:
    DeviceIdentity id;
    std::vector<Report> log;
};

// Download mode: vendor id 0xDF50..0xDF59; product id = vendor id unless given.
class DownloadDevice : public QuietDevice {
public:
    explicit DownloadDevice(std::uint16_t vendorId = 0xDF50, std::uint16_t productId = 0,
                            std::uint16_t reportLength = 64);
};

// The Device in normal mode: vendor id 0x1AAD (or the configured one), 0x8342 or 0x1FF7.
class NormalDevice : public QuietDevice {
public:
    explicit NormalDevice(std::uint16_t vendorId = 0x1AAD, std::uint16_t productId = 0x000F,
                          std::uint16_t reportLength = 64);
};

// Vesper Deck: 0x05AC with 0xF8FF or 0xF6FF; its vendor page is 0xFF00, usage 1.
class VesperDeck : public QuietDevice {
public:
    explicit VesperDeck(std::uint16_t productId = 0xF8FF, std::uint16_t usagePage = 0xFF00,
                        std::uint16_t usage = 1, std::uint16_t reportLength = 64);
};

}  // namespace orv::sim
