// SHA-256 of a byte run (libsodium), as bytes and as lower-case hex.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace orv {

using Sha256 = std::array<std::uint8_t, 32>;

Sha256 Sha256Of(std::span<const std::uint8_t> bytes);
std::string HexOf(const Sha256& hash);
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace orv
