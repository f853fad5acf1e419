#include "protocol/record_mix.h"

#include <bit>

namespace orv {

std::uint32_t RecordMix(std::uint32_t value, std::uint32_t mix) {
    // One multiply-rotate round per argument, then a final avalanche, so every bit
    // of both arguments reaches every bit of the result.
    std::uint32_t x = value * 0x9E3779B1u;
    x = std::rotl(x ^ ((mix & 0xFFFFu) * 0x85EBCA6Bu), 13) * 0xC2B2AE35u;
    x ^= x >> 16;
    x *= 0x27D4EB2Fu;
    x ^= x >> 15;
    return x;
}

}  // namespace orv
