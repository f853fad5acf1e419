/*
 * Builds and checks the 64-byte DfuFrame: little-endian field helpers, command frames chosen by
 * code, scrambled data packages and reply validation. Each builder first fills the frame, then
 * writes start byte, magic and code through Head, and seals byte 63 with Checksum8 of bytes 0-62.
 * The start command stores its parameter checksum in plan.scrambleByte, which BuildDataPackage
 * XORs into every data byte, so a transfer's start frame must be built before its data packages.
 */
#include "protocol/dfu_frame.h"

#include <algorithm>

#include "protocol/checksum8.h"

namespace orv {

std::uint16_t GetLe16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // bytes[at + 1] is promoted to int before the shift, so the high byte survives; e.g. 0x34,
    // 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t GetLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void PutLe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void SealFrame(DfuFrame& frame) { frame[63] = Checksum8(frame.data(), 63); }

namespace {
void Head(DfuFrame& frame, std::uint8_t start, std::uint8_t code) {
    frame[0] = start;
    frame[1] = dfu::kMagic0;
    frame[2] = dfu::kMagic1;
    frame[3] = code;
}
}  // namespace

void BuildCommandFrame(std::uint8_t code, const DeviceCensus& census, const DfuFrame& replyBuffer,
                       std::uint32_t dataLength, TransferPlan& plan, DfuFrame& frame) {
    // Unused parameter bytes default to 0xFF; the settings commands refill the frame with 0
    // instead.
    frame.fill(0xFF);
    switch (code) {
    case dfu::kReady: {
        Head(frame, dfu::kStartByte, code);
        constexpr std::uint8_t ready[] = {'R', 'E', 'A', 'D', 'Y', 0x88, 0x02};
        std::copy(std::begin(ready), std::end(ready), frame.begin() + 4);
        break;
    }
    case dfu::kStart:
        Head(frame, dfu::kStartByte, code);
        PutLe32(frame, 4, dataLength);
        PutLe32(frame, 8, plan.startAddress);
        PutLe32(frame, 12, plan.endAddress);
        // Checksum8 of bytes 0-15 (start byte through endAddress) goes into byte 16 and becomes
        // the scramble byte for the whole data phase.
        frame[16] = Checksum8(frame.data(), 16);
        plan.scrambleByte = frame[16];
        break;
    case dfu::kWriteSettings:
        frame.fill(0);
        Head(frame, dfu::kStartByte, code);
        std::copy_n(replyBuffer.begin() + dfu::kSettingsAt, dfu::kSettingsLength,
                    frame.begin() + dfu::kSettingsAt);
        break;
    case dfu::kReadSettings:
    case dfu::kLoadDefaults:
        frame.fill(0);
        Head(frame, dfu::kStartByte, code);
        break;
    default: {
        // Stop and enter-download-mode: a lone Cap-TouchScreen or LED Strip Controller
        // takes its own start byte.
        std::uint8_t start = dfu::kStartByte;
        // The Cap-Touch test comes first, so a census with exactly one of each of these two kinds
        // uses kCapTouchStart.
        if (census.capTouchCount == 1) {
            start = dfu::kCapTouchStart;
        } else if (census.ledStripCount == 1) {
            start = dfu::kLedStripStart;
        }
        Head(frame, start, code);
        break;
    }
    }
    SealFrame(frame);
}

void BuildDataPackage(std::uint16_t page, std::uint16_t package, const TransferPlan& plan,
                      const RomImage& rom, DfuFrame& frame) {
    frame.fill(0xFF);
    Head(frame, dfu::kStartByte, dfu::kData);
    frame[4] = static_cast<std::uint8_t>(page);
    frame[5] = static_cast<std::uint8_t>(page >> 8);
    frame[6] = static_cast<std::uint8_t>(package);
    const std::uint32_t length = PackageLength(plan, package);
    frame[7] = static_cast<std::uint8_t>(length);
    // Image offset: all whole pages before this page plus all whole packages before this package
    // within it.
    const std::size_t from = std::size_t{page} * plan.pageLength + std::size_t{package} * kPackageData;
    for (std::uint32_t i = 0; i < length; ++i) {
        // XOR with the byte the start frame stored; applying the same XOR again restores the image
        // byte.
        frame[8 + i] = static_cast<std::uint8_t>(PageByte(rom, from + i) ^ plan.scrambleByte);
    }
    SealFrame(frame);
}

std::uint8_t CheckReply(const DfuFrame& reply) {
    // Only start byte 5 is accepted, so a reply beginning with kCapTouchStart or kLedStripStart
    // reads as kNoReply.
    if (reply[0] != dfu::kStartByte || reply[1] != dfu::kMagic0 || reply[2] != dfu::kMagic1 ||
        reply[63] != Checksum8(reply.data(), 63)) {
        return dfu::kNoReply;
    }
    return reply[3];
}

}  // namespace orv
