// SHA-256 of a byte run, as lower-case hex (libsodium).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orv::journal {

std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace orv::journal
