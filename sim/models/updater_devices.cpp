/*
 * Simulates the devices the updater talks to. DfuDevice checks the 'Q','L' magic and checksum of
 * each 64-byte frame and hands it to a virtual Answer. DownloadDevice extends Answer with READY,
 * start, data and stop commands that fill a flash vector. BootSwitch remembers boot requests seen
 * by normal-mode devices, so a DownloadDevice can later be built from its downloadMode options.
 * Every reply begins from Reply's header and has its checksum recomputed after any injected fault.
 */
#include "sim/models/updater_devices.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "protocol/checksum8.h"
#include "protocol/fallback_report.h"

namespace orv::sim {

namespace {

// The same reportLength fills both report length fields of the identity.
DeviceIdentity Identity(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t reportLength,
                        const char* name, std::uint16_t usagePage = 0xFF00, std::uint16_t usage = 1) {
    return {vendorId, productId, reportLength, reportLength, usagePage, usage, "", name};
}

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

void PutLe32(Report& r, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Fixed values of protocol 0x0200 devices.
constexpr std::uint32_t kV0200Start = 0x08003000;
// Protocol 0x0200 devices ignore appStart and appLength and use these values; their page length is
// also fixed at 1024 in Answer.
constexpr std::uint32_t kV0200Length = 0x1C800;

}  // namespace

// Start byte 5 passes for every code; 0x76 and 0x62 pass only for codes 3 and 16. A stop sent with
// 0x62 is accepted, while a start (code 1) sent with 0x76 gets no reply.
bool AcceptsStartByte(std::uint8_t startByte, std::uint8_t code) {
    if (startByte == 5) return true;
    // Stop and enter-download-mode carry the touch or LED controller's address when
    // the updater found one of those.
    return (code == 3 || code == 16) && (startByte == 0x76 || startByte == 0x62);
}

std::vector<Report> DfuDevice::onOutputReport(std::span<const std::uint8_t> report) {
    // Logging comes before any check, so received() also lists frames that are refused.
    QuietDevice::onOutputReport(report);
    // Frames shorter than 64 bytes, without the magic in bytes 1-2, or whose byte 63 is not the
    // Checksum8 of bytes 0-62 get no reply.
    if (report.size() < 64 || report[1] != 'Q' || report[2] != 'L' || report[63] != Checksum8(report.data(), 63))
        return {};
    Report answer = Answer(report.first<64>());
    if (answer.empty()) return {};
    // The reply of the neighbouring command code instead.
    if (wrongReplyTo == report[3]) answer[3] ^= 1;
    // The checksum is computed after the fault, so the only visible error is the code.
    answer[63] = Checksum8(answer.data(), 63);
    // Devices with input reports shorter than 64 bytes drop the tail of the reply.
    answer.resize(std::min<std::size_t>(answer.size(), identity().inputReportByteLength));
    return {answer};
}

Report DfuDevice::Reply(std::uint8_t code) const {
    Report r(64, 0);
    r[0] = 5;
    r[1] = 'Q';
    r[2] = 'L';
    r[3] = code;
    return r;
}

// Code 16 is only acknowledged here. Code 107 stores frame bytes 4-62 as the current settings, 108
// returns them, and 110 returns the factory settings. Any other code gets no reply.
Report DfuDevice::Answer(std::span<const std::uint8_t, 64> frame) {
    const std::uint8_t code = frame[3];
    Report r = Reply(static_cast<std::uint8_t>(code + 0x80));
    switch (code) {
    case 16:
        return r;
    case 107:
        std::copy_n(frame.begin() + 4, currentSettings.size(), currentSettings.begin());
        return r;
    case 108:
        std::copy(currentSettings.begin(), currentSettings.end(), r.begin() + 4);
        return r;
    case 110:
        std::copy(factorySettings.begin(), factorySettings.end(), r.begin() + 4);
        return r;
    default:
        return {};
    }
}

DownloadDevice::DownloadDevice(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t reportLength)
    : DownloadDevice(DownloadOptions{vendorId, productId, reportLength}) {}

// A product id of 0 falls back to the vendor id. Flash starts as all 0xFF, so unwritten bytes can
// be told apart.
DownloadDevice::DownloadDevice(const DownloadOptions& o)
    : DfuDevice(Identity(o.vendorId, o.productId ? o.productId : o.vendorId, o.reportLength,
                         "Download Device")),
      options(o),
      flashBase(o.protocolVersion == 0x0200 ? kV0200Start : o.appStart),
      flash(o.protocolVersion == 0x0200 ? kV0200Length : o.appLength, 0xFF) {
    // Factory settings are 1..59, and the current settings differ only in byte 0, so the answers
    // to 108 and 110 can be told apart.
    for (std::size_t i = 0; i < factorySettings.size(); ++i) factorySettings[i] = static_cast<std::uint8_t>(i + 1);
    currentSettings = factorySettings;
    currentSettings[0] = 0x55;
}

Report DownloadDevice::Answer(std::span<const std::uint8_t, 64> frame) {
    const std::uint8_t code = frame[3];
    // A wrong start byte silences every code, including the settings codes the base class handles.
    if (!AcceptsStartByte(frame[0], code)) return {};
    Report r = Reply(static_cast<std::uint8_t>(code + 0x80));
    switch (code) {
    // READY reply layout: the text at bytes 4-8, the protocol version little-endian at 9-10, the
    // page length at 35, the flash base at 55 and the flash size at 59.
    case 0: {
        std::memcpy(r.data() + 4, "READY", 5);
        r[9] = static_cast<std::uint8_t>(options.protocolVersion);
        r[10] = static_cast<std::uint8_t>(options.protocolVersion >> 8);
        PutLe32(r, 35, options.protocolVersion == 0x0200 ? 1024 : options.pageLength);
        PutLe32(r, 55, flashBase);
        PutLe32(r, 59, static_cast<std::uint32_t>(flash.size()));
        return r;
    }
    case 1: {
        const std::uint32_t length = Le32(frame, 4);
        const std::uint32_t start = Le32(frame, 8);
        const std::uint32_t end = Le32(frame, 12);
        // Byte 16 must be the Checksum8 of bytes 0-15, and the range must lie inside flash. With
        // base 0x08003000 and size 0x1C800, an end of 0x0801F800 passes and one byte beyond it
        // fails.
        if (frame[16] != Checksum8(frame.data(), 16) || start < flashBase || end < start ||
            end - flashBase > flash.size() || length > end - start) {
            return {};
        }
        startAddress = start;
        // The checksum byte doubles as the scramble key that case 2 XORs off each data byte.
        scramble = frame[16];
        started = true;
        stopped = false;
        std::copy(frame.begin() + 4, frame.begin() + 16, r.begin() + 4);
        return r;
    }
    case 2: {
        const std::uint32_t page = static_cast<std::uint32_t>(frame[4] | frame[5] << 8);
        const std::uint32_t length = frame[7];
        const std::uint32_t pageLength = options.protocolVersion == 0x0200 ? 1024 : options.pageLength;
        const std::uint64_t offset =
            std::uint64_t{startAddress - flashBase} + std::uint64_t{page} * pageLength + frame[6] * 55u;
        // Data is refused before a start, for lengths 0 or above 55, or when it would run past the
        // flash end; nothing is written partially.
        if (!started || length < 1 || length > 55 || offset + length > flash.size()) return {};
        for (std::uint32_t i = 0; i < length; ++i)
            flash[offset + i] = static_cast<std::uint8_t>(frame[8 + i] ^ scramble);
        return r;
    }
    // After a stop, data frames are refused until the next start.
    case 3:
        started = false;
        stopped = true;
        return r;
    default:
        return DfuDevice::Answer(frame);
    }
}

// A 64-byte 'QL' frame with code 16 decides the answer by its checksum alone and is not compared
// with the fallback report.
bool IsBootRequest(std::span<const std::uint8_t> report) {
    if (report.size() >= 64 && report[1] == 'Q' && report[2] == 'L' && report[3] == 16)
        return report[63] == Checksum8(report.data(), 63);
    return report.size() >= kFallbackReport.size() &&
           std::equal(kFallbackReport.begin(), kFallbackReport.end(), report.begin());
}

void BootSwitch::NoteBootRequest(std::span<const std::uint8_t> report) {
    if (IsBootRequest(report)) requested = true;
}

std::unique_ptr<DeviceModel> BootSwitch::TakeDownloadMode() {
    // The flag is cleared as it is read, so one request yields one device and later calls return
    // nullptr until the next request.
    if (!std::exchange(requested, false)) return nullptr;
    // The options are copied at this call, so changes to downloadMode made before it take effect.
    return std::make_unique<DownloadDevice>(downloadMode);
}

NormalDevice::NormalDevice(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t reportLength)
    : DfuDevice(Identity(vendorId, productId, reportLength, "The Device")) {
    // Unlike DownloadDevice, the current settings start out equal to the factory settings (0x80 +
    // i).
    for (std::size_t i = 0; i < factorySettings.size(); ++i) factorySettings[i] = static_cast<std::uint8_t>(0x80 + i);
    currentSettings = factorySettings;
}

std::vector<Report> NormalDevice::onOutputReport(std::span<const std::uint8_t> report) {
    // The request is noted before the frame is answered, so command 16 still gets its reply while
    // the switch is pending.
    NoteBootRequest(report);
    return DfuDevice::onOutputReport(report);
}

VesperDeck::VesperDeck(std::uint16_t productId, std::uint16_t usagePage, std::uint16_t usage,
                       std::uint16_t reportLength)
    : QuietDevice(Identity(0x05AC, productId, reportLength, "Vesper Deck", usagePage, usage)) {}

std::vector<Report> VesperDeck::onOutputReport(std::span<const std::uint8_t> report) {
    // The deck answers nothing, but it still notes boot requests.
    NoteBootRequest(report);
    return QuietDevice::onOutputReport(report);
}

}  // namespace orv::sim
