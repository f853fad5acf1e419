// What Flashwick's journal entries say about the firmware and the device.
#pragma once

#include <optional>
#include <string>

#include "engine/flash/flash_operations.h"
#include "journal/entry.h"
#include "journal/operation_journal.h"
#include "platform/instances.h"
#include "protocol/device_census.h"
#include "protocol/rom_image.h"

namespace orv::updater {

// The firmware file as loaded: its name, size, SHA-256 and header fields; nothing
// when no file was chosen.
std::optional<journal::FirmwareFacts> FirmwareFactsOf(const RomImage& rom, const std::string& romPath);

// The kind of device the last device check found (the first kind with a count).
DeviceKind CensusKind(const DeviceCensus& census);

// The device an operation's entry names: a serial request's port with its device path
// ("COM3 (/dev/ttyUSB2)") as the instance, or the present device of the census's kind
// with the vendor the finder last took.
journal::DeviceFacts OperationDevice(const engine::flash::FlashRequest& request,
                                     platform::DeviceInstances& instances, const DeviceCensus& census,
                                     std::uint16_t vendor);

}  // namespace orv::updater
