/*
 * Computes a SHA-256 with libsodium into a 32-byte array. HexOf spells each byte as two lower-case
 * digits, high nibble first, so 0xA7 becomes "a7". Sha256Hex chains the two.
 */
#include "protocol/sha256.h"

#include <sodium.h>

namespace orv {

Sha256 Sha256Of(std::span<const std::uint8_t> bytes) {
    static_assert(sizeof(Sha256) == crypto_hash_sha256_BYTES);
    Sha256 hash{};
    crypto_hash_sha256(hash.data(), bytes.data(), bytes.size());
    return hash;
}

std::string HexOf(const Sha256& hash) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * hash.size());
    for (const std::uint8_t byte : hash) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0xF];
    }
    return hex;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    return HexOf(Sha256Of(bytes));
}

}  // namespace orv
