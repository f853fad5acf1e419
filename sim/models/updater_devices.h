// The devices the updater serves: download-mode devices, which speak the whole
// download protocol and keep a flash memory tests can read back; the Device in normal
// mode, which answers enter-download-mode and the settings commands; the Vesper Deck,
// which answers nothing. Devices in normal mode restart into download mode when asked.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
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

// The settings block of commands 107, 108 and 110 (frame bytes 4-62).
using SettingsBlock = std::array<std::uint8_t, 59>;

// A device that answers download frames. Frames with a wrong start byte, magic or
// checksum, and requests it cannot carry out, get no answer.
class DfuDevice : public QuietDevice {
public:
    using QuietDevice::QuietDevice;
    std::vector<Report> onOutputReport(std::span<const std::uint8_t> report) override;

    SettingsBlock currentSettings{};
    SettingsBlock factorySettings{};
    // A command this device answers with another command's reply code (a fault).
    std::optional<std::uint8_t> wrongReplyTo;

protected:
    // The reply to a checked 64-byte frame, or an empty report for none.
    virtual Report Answer(std::span<const std::uint8_t, 64> frame);
    Report Reply(std::uint8_t code) const;
};

struct DownloadOptions {
    std::uint16_t vendorId = 0xDF50;
    std::uint16_t productId = 0;  // 0: the vendor id
    std::uint16_t reportLength = 64;
    std::uint16_t protocolVersion = 0x0288;
    // Protocol 0x0288 only; 0x0200 devices have fixed values.
    std::uint32_t pageLength = 1024;
    std::uint32_t appStart = 0x08003000;
    std::uint32_t appLength = 0x1C800;
};

// Download mode: vendor id 0xDF50..0xDF59. Takes READY, start, data packages (undoing
// the scramble byte) and stop into a flash memory that covers the application area.
class DownloadDevice : public DfuDevice {
public:
    explicit DownloadDevice(std::uint16_t vendorId = 0xDF50, std::uint16_t productId = 0,
                            std::uint16_t reportLength = 64);
    explicit DownloadDevice(const DownloadOptions& options);

    // The application area from its first address; 0xFF where nothing was written.
    const std::vector<std::uint8_t>& Flash() const { return flash; }
    std::uint32_t FlashBase() const { return flashBase; }
    // Whether the last transfer ended with a stop frame.
    bool Stopped() const { return stopped; }

protected:
    Report Answer(std::span<const std::uint8_t, 64> frame) override;

private:
    DownloadOptions options;
    std::uint32_t flashBase;
    std::vector<std::uint8_t> flash;
    std::uint32_t startAddress = 0;
    std::uint8_t scramble = 0;
    bool started = false;
    bool stopped = false;
};

// Start byte 5, or for stop (3) and enter-download-mode (16) also 0x76 or 0x62.
bool AcceptsStartByte(std::uint8_t startByte, std::uint8_t code);

// Command 16 with any start byte (checked magic and checksum), or the fallback report.
bool IsBootRequest(std::span<const std::uint8_t> report);

// Part of a device in normal mode: a boot request makes it restart into download
// mode. The DeviceBus then takes it off the bus and brings the download device back
// in its place.
class BootSwitch {
public:
    virtual ~BootSwitch() = default;
    // Remembers whether report asks for download mode.
    void NoteBootRequest(std::span<const std::uint8_t> report);
    // The download device this one restarts as, once per request; nullptr otherwise.
    std::unique_ptr<DeviceModel> TakeDownloadMode();

    DownloadOptions downloadMode;

private:
    bool requested = false;
};

// The Device in normal mode: vendor id 0x1AAD (or the configured one), 0x8342 or 0x1FF7.
// It answers command 16 before it restarts.
class NormalDevice : public DfuDevice, public BootSwitch {
public:
    explicit NormalDevice(std::uint16_t vendorId = 0x1AAD, std::uint16_t productId = 0x000F,
                          std::uint16_t reportLength = 64);
    std::vector<Report> onOutputReport(std::span<const std::uint8_t> report) override;
};

// Vesper Deck: 0x05AC with 0xF8FF or 0xF6FF; its vendor page is 0xFF00, usage 1.
class VesperDeck : public QuietDevice, public BootSwitch {
public:
    explicit VesperDeck(std::uint16_t productId = 0xF8FF, std::uint16_t usagePage = 0xFF00,
                        std::uint16_t usage = 1, std::uint16_t reportLength = 64);
    std::vector<Report> onOutputReport(std::span<const std::uint8_t> report) override;
};

}  // namespace orv::sim
