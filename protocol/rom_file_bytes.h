// The firmware file's bytes rebuilt from the image they were loaded into: the header
// (when the file had one), then the image bytes that came from the file.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/rom_image.h"

namespace orv {

// Empty when no valid file is loaded.
std::vector<std::uint8_t> RomFileBytes(const RomImage& rom);

}  // namespace orv
