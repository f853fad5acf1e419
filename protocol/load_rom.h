// LoadRom: reads a firmware file, raw or with a 1,024-byte header, into the RomImage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/rom_image.h"
#include "platform/regular_file.h"
#include "protocol/rom_message.h"

namespace orv {

// What the path line shows when no firmware file is chosen.
inline constexpr const char* kRomPathPlaceholder = "Please open your firmware file......";

// The largest firmware file, in bytes; the image then always fits.
constexpr std::size_t kRomFileMaxSize = kRomImageSize - 1;

enum class LoadOutcome {
    Loaded,     // image and dataLength hold the file's bytes
    Refused,    // the load failed; the caller goes on as after any failed load
    FileError,  // the file could not be read: the operation that asked ends here
};

struct LoadRomResult {
    LoadOutcome outcome = LoadOutcome::Refused;
    // The box to show before the caller goes on, if any.
    std::optional<RomMessage> message;
    // Empty path: romPath goes back to kRomPathPlaceholder, shown in the path line.
    bool resetPath = false;

    bool Loaded() const { return outcome == LoadOutcome::Loaded; }
};

// Loads the file at path into rom. Reads nothing but that file.
LoadRomResult LoadRom(RomImage& rom, const std::string& path);

// The same load from a file already open: the size it had then is the file's size.
LoadRomResult LoadRom(RomImage& rom, RegularFile& file);

// The same load for a file's bytes already in memory.
LoadRomResult LoadRomBytes(RomImage& rom, std::span<const std::uint8_t> file);

}  // namespace orv
