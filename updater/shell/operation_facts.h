// What Flashwick's journal entries say about the firmware and the device.
#pragma once

#include <optional>
#include <string>

#include "journal/entry.h"
#include "protocol/device_census.h"
#include "protocol/rom_image.h"

namespace orv::updater {

// The firmware file as loaded: its name, size, SHA-256 and header fields; nothing
// when no file was chosen.
std::optional<journal::FirmwareFacts> FirmwareFactsOf(const RomImage& rom, const std::string& romPath);

// The kind of device the last device check found (the first kind with a count).
DeviceKind CensusKind(const DeviceCensus& census);

}  // namespace orv::updater
