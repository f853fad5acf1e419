// DfuFrame: the updater's 64-byte request and reply, the same over USB and serial.
// Start byte, magic 'Q','L', command or reply code (command + 0x80), parameters,
// Checksum8 of bytes 0-62 in byte 63.
#pragma once

#include <cstdint>
#include <span>

#include "protocol/frame.h"
#include "protocol/device_census.h"
#include "protocol/transfer_plan.h"
#include "protocol/rom_image.h"

namespace orv {

using DfuFrame = Frame;

namespace dfu {
constexpr std::uint8_t kStartByte = 5;
constexpr std::uint8_t kCapTouchStart = 0x76;
constexpr std::uint8_t kLedStripStart = 0x62;
constexpr std::uint8_t kMagic0 = 'Q';
constexpr std::uint8_t kMagic1 = 'L';
// The code of no valid reply.
constexpr std::uint8_t kNoReply = 0xFF;

constexpr std::uint8_t kReady = 0;
constexpr std::uint8_t kStart = 1;
constexpr std::uint8_t kData = 2;
constexpr std::uint8_t kStop = 3;
constexpr std::uint8_t kEnterDownload = 16;
constexpr std::uint8_t kWriteSettings = 107;
constexpr std::uint8_t kReadSettings = 108;
constexpr std::uint8_t kLoadDefaults = 110;
constexpr std::uint8_t ReplyTo(std::uint8_t command) { return static_cast<std::uint8_t>(command + 0x80); }

// The protocol version the READY command announces and the two a device may report.
constexpr std::uint16_t kVersion0200 = 0x0200;
constexpr std::uint16_t kVersion0288 = 0x0288;

// READY reply fields.
constexpr std::size_t kVersionAt = 9;
constexpr std::size_t kPageLengthAt = 35;
constexpr std::size_t kAppStartAt = 55;
constexpr std::size_t kAppLengthAt = 59;
// Start frame: dataLength, startAddress, endAddress at 4..15, their checksum at 16.
constexpr std::size_t kStartEchoAt = 4;
constexpr std::size_t kStartEchoLength = 12;
// Settings block of the settings commands and replies: bytes 4-62.
constexpr std::size_t kSettingsAt = 4;
constexpr std::size_t kSettingsLength = 59;
}  // namespace dfu

std::uint16_t GetLe16(std::span<const std::uint8_t> bytes, std::size_t at);
std::uint32_t GetLe32(std::span<const std::uint8_t> bytes, std::size_t at);
void PutLe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value);

// Stores Checksum8 of bytes 0-62 in byte 63.
void SealFrame(DfuFrame& frame);

// Builds a command frame by code. replyBuffer is the source of command 107's block;
// the start command (1) sets plan.scrambleByte.
void BuildCommandFrame(std::uint8_t code, const DeviceCensus& census, const DfuFrame& replyBuffer,
                       std::uint32_t dataLength, TransferPlan& plan, DfuFrame& frame);

// Builds data package (page, package) from the image; the caller has checked both
// indexes against the plan (PackageFits).
void BuildDataPackage(std::uint16_t page, std::uint16_t package, const TransferPlan& plan,
                      const RomImage& rom, DfuFrame& frame);

// Start byte 5, magic and checksum hold: the reply code (byte 3); otherwise kNoReply.
std::uint8_t CheckReply(const DfuFrame& reply);

}  // namespace orv
