// Feeds arbitrary file contents to the loader and checks what a load must leave behind.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/load_rom.h"
#include "protocol/match_device.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool AllEqual(std::span<const std::uint8_t> bytes, std::uint8_t value) {
    return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One image for the whole run, as in the program: each load must replace the last.
    static orv::RomImage rom;
    const std::span<const std::uint8_t> file(data, size);
    const orv::LoadRomResult result = orv::LoadRomBytes(rom, file);
    const std::span<const std::uint8_t> header(rom.header);
    const std::span<const std::uint8_t> image(rom.image);

    if (result.Loaded()) {
        const bool headerFile = !AllEqual(header, 0);
        Require(result.message.has_value() == headerFile);
        const std::size_t offset = headerFile ? orv::kRomHeaderSize : 0;
        Require(rom.dataLength + offset == size && size <= orv::kRomFileMaxSize);
        Require(!headerFile || std::equal(header.begin(), header.end(), file.begin()));
        Require(std::equal(file.begin() + static_cast<std::ptrdiff_t>(offset), file.end(),
                           image.begin()));
        Require(AllEqual(image.subspan(rom.dataLength), 0xFF));
    } else {
        Require(result.outcome == orv::LoadOutcome::Refused && result.message.has_value());
        Require(rom.dataLength == 0 && AllEqual(header, 0) && AllEqual(image, 0xFF));
    }

    // Half the time the identity is the header's own, so both answers are reached.
    orv::ActiveIdentity identity;
    if (size >= 84 && (data[0] & 1)) {
        identity = {static_cast<std::uint16_t>(data[82] | data[83] << 8),
                    static_cast<std::uint16_t>(data[80] | data[81] << 8)};
    }
    const orv::MatchResult match = orv::MatchDevice(rom, identity);
    Require(match.matched || match.message.has_value());
    Require(match.message.has_value() == !AllEqual(header, 0));
    return 0;
}
