/*
 * Hashes the bytes with libsodium's SHA-256 and writes the 32-byte digest as 64 lower-case hex
 * characters, two per byte; the three-char buffer leaves room for snprintf's NUL.
 */
#include "journal/sha256.h"

#include <sodium.h>

#include <cstdio>

namespace orv::journal {

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    std::string hex;
    hex.reserve(2 * sizeof digest);
    for (unsigned char byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

}  // namespace orv::journal
