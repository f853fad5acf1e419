// RomImage: the firmware file loaded for download, one per process.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orv {

constexpr std::size_t kRomHeaderSize = 1024;
constexpr std::size_t kRomImageSize = 102400;

struct RomImage {
    // The first 1,024 bytes of the last header file loaded; all zero after a raw
    // file or a failed load.
    std::array<std::uint8_t, kRomHeaderSize> header{};
    // The bytes to write from offset 0; every byte beyond them is 0xFF.
    std::array<std::uint8_t, kRomImageSize> image;
    // Image bytes that came from the file; 0 when no valid file is loaded.
    std::uint32_t dataLength = 0;

    RomImage() { image.fill(0xFF); }

    // What every load does before it reads the file: no header, an erased image.
    void Clear() {
        header.fill(0);
        image.fill(0xFF);
    }
};

}  // namespace orv
