/*
 * Rebuilds a loaded firmware file. The kept header bytes come first only when they parse as a
 * header file, followed by the first dataLength image bytes.
 */
#include "protocol/rom_file_bytes.h"

#include "protocol/rom_header.h"

namespace orv {

std::vector<std::uint8_t> RomFileBytes(const RomImage& rom) {
    std::vector<std::uint8_t> file;
    if (rom.dataLength == 0) return file;
    if (ParseRomHeader(rom.header).headerVersion == kRomHeaderMarker)
        file.assign(rom.header.begin(), rom.header.end());
    file.insert(file.end(), rom.image.begin(), rom.image.begin() + rom.dataLength);
    return file;
}

}  // namespace orv
