#include "protocol/load_rom.h"

#include <algorithm>
#include <memory>
#include <new>

#include "protocol/checksum8.h"
#include "protocol/rom_header.h"

namespace orv {

namespace {

const char* const kPathUnavailable = "The file path is unavailable!";
const char* const kAllocationFailed = "memory allocation failed!!!";
const char* const kSizeRefused =
    "Open file failed!!!\r\n \r\n Please select other firmware files...";
const char* const kCheckFailed =
    "Check failed, the file has been destroyed.!!!\r\n \r\nPlease select other firmware files...";

LoadRomResult Refusal(const char* text, MessageIcon icon = MessageIcon::None) {
    return {LoadOutcome::Refused, RomMessage{text, ":(", icon}};
}

LoadRomResult FileError(const RegularFile& file, FileStatus why) {
    return {LoadOutcome::FileError, RomMessage{FileProblemText(file, why), "Error", MessageIcon::Error}};
}

bool SizeAllowed(std::uint64_t size) { return size > 0 && size <= kRomFileMaxSize; }

// Checksum8 over count bytes from offset as the loader's zero-filled working buffer
// holds them: bytes beyond the file are zero and add nothing to the sum.
std::uint8_t BufferChecksum(std::span<const std::uint8_t> file, std::size_t offset,
                            std::uint16_t count) {
    if (offset >= file.size()) return Checksum8(std::span<const std::uint8_t>());
    return Checksum8(file.subspan(offset, std::min<std::size_t>(count, file.size() - offset)));
}

bool ChecksumsMatch(std::span<const std::uint8_t> file) {
    // With fewer than 1,024 bytes both checksum bytes lie beyond the file.
    if (file.size() < kRomHeaderSize) return false;
    const RomHeader header = ParseRomHeader(file.first<kRomHeaderSize>());
    // Both counts are 16-bit: the header count wraps below 2, the body count above 65,535.
    const auto headerCount = static_cast<std::uint16_t>(header.headerLength - 2);
    if (BufferChecksum(file, 0, headerCount) != header.headerChecksum) return false;
    const auto bodyCount = static_cast<std::uint16_t>(file.size() - kRomHeaderSize);
    return BufferChecksum(file, kRomHeaderSize, bodyCount) == header.bodyChecksum;
}

}  // namespace

LoadRomResult LoadRomBytes(RomImage& rom, std::span<const std::uint8_t> file) {
    rom.Clear();
    if (!SizeAllowed(file.size())) {
        rom.dataLength = 0;
        return Refusal(kSizeRefused);
    }
    // The marker bytes of a file shorter than 70 bytes read as zero.
    const std::uint8_t markerLow = file.size() > 68 ? file[68] : 0;
    const std::uint8_t markerHigh = file.size() > 69 ? file[69] : 0;
    if ((markerLow | markerHigh << 8) != kRomHeaderMarker) {
        std::copy(file.begin(), file.end(), rom.image.begin());
        rom.dataLength = static_cast<std::uint32_t>(file.size());
        return {LoadOutcome::Loaded, std::nullopt};
    }
    if (!ChecksumsMatch(file)) {
        rom.dataLength = 0;
        return Refusal(kCheckFailed, MessageIcon::Warning);
    }
    const auto body = file.subspan(kRomHeaderSize);
    std::copy_n(file.begin(), kRomHeaderSize, rom.header.begin());
    std::copy(body.begin(), body.end(), rom.image.begin());
    rom.dataLength = static_cast<std::uint32_t>(body.size());
    return {LoadOutcome::Loaded,
            RomMessage{RomInfoText(ParseRomHeader(rom.header)), ":)", MessageIcon::Information}};
}

LoadRomResult LoadRom(RomImage& rom, const std::string& path) {
    if (path.empty()) {
        rom.dataLength = 0;
        LoadRomResult result = Refusal(kPathUnavailable);
        result.resetPath = true;
        return result;
    }
    RegularFile file(path);
    return LoadRom(rom, file);
}

LoadRomResult LoadRom(RomImage& rom, RegularFile& file) {
    // The whole file is read at once into one working buffer, released on return.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kRomImageSize]);
    if (!buffer) return Refusal(kAllocationFailed);
    rom.Clear();
    if (file.Status() != FileStatus::Ok) return FileError(file, file.Status());
    if (!SizeAllowed(file.Size())) {
        rom.dataLength = 0;
        return Refusal(kSizeRefused);
    }
    const auto size = static_cast<std::size_t>(file.Size());
    const std::span<std::uint8_t> bytes(buffer.get(), size);
    // A file that changes while it is read is refused, never loaded cut short.
    if (const FileStatus read = file.ReadAll(bytes); read != FileStatus::Ok) return FileError(file, read);
    return LoadRomBytes(rom, bytes);
}

}  // namespace orv
