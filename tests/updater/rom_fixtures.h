// Firmware files built byte by byte for the image tests and the fuzz seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv::test {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& f, std::size_t at, std::uint16_t v) {
    f[at] = static_cast<std::uint8_t>(v);
    f[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(Bytes& f, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) f[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A varied byte pattern whose bytes 68 and 69 are no header marker.
inline Bytes RawFile(std::size_t size) {
    Bytes f(size);
    for (std::size_t i = 0; i < size; ++i) f[i] = static_cast<std::uint8_t>(i * 7 + 3 + i / 256);
    return f;
}

// Additive sum from 0xAA over [from, from + count), bytes beyond the file counted as zero.
inline std::uint8_t SumFrom(const Bytes& f, std::size_t from, std::size_t count,
                            std::size_t skip = SIZE_MAX) {
    std::uint8_t sum = 0xAA;
    for (std::size_t i = from; i < from + count && i < f.size(); ++i) {
        if (i != skip) sum = static_cast<std::uint8_t>(sum + f[i]);
    }
    return sum;
}

// Writes both checksum bytes of a header file of at least 1,024 bytes.
inline void Seal(Bytes& f) {
    f[1023] = SumFrom(f, 1024, (f.size() - 1024) % 65536);
    const auto headerCount = static_cast<std::uint16_t>((f[70] | f[71] << 8) - 2);
    if (headerCount <= 1022) {
        f[1022] = SumFrom(f, 0, headerCount);
    } else {
        // The range holds the checksum byte itself: balance the rest to zero with byte 0.
        f[0] = 0;
        f[0] = static_cast<std::uint8_t>(-SumFrom(f, 0, headerCount, 1022));
    }
}

// A sealed header file: marker, headerLength 1,024, the pattern everywhere else.
inline Bytes HeaderFile(std::size_t size, std::uint16_t headerLength = 1024) {
    Bytes f = RawFile(size);
    Put16(f, 68, 0x0200);
    Put16(f, 70, headerLength);
    Seal(f);
    return f;
}

}  // namespace orv::test
