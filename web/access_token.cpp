/*
 * Vets, compares and extracts the dashboard's access token. TokenProblem checks a configured
 * token. BearerToken and CookieToken pull a candidate out of request headers. TokensMatch hashes
 * the configured token and the candidate with libsodium's generic hash and compares the digests
 * with sodium_memcmp. SessionCookie builds the Set-Cookie value that CookieToken later reads back
 * under the same kSessionCookie name.
 */
#include "web/access_token.h"

#include <sodium.h>

#include <array>

namespace orv::web {

namespace {

// Characters a cookie value carries as they are (RFC 6265's cookie-octet).
bool CookieSafe(char c) {
    // Only 0x21 to 0x7e pass: control characters, space and DEL are out, as are the four
    // characters that would quote or end a cookie value.
    return c > 0x20 && c < 0x7f && c != '"' && c != ',' && c != ';' && c != '\\';
}

// An unkeyed digest of fixed size, so texts of any length become arrays of the same size for the
// comparison.
std::array<unsigned char, crypto_generichash_BYTES> Digest(std::string_view text) {
    std::array<unsigned char, crypto_generichash_BYTES> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(text.data()),
                       text.size(), nullptr, 0);
    return digest;
}

// Only spaces and tabs are stripped, from both ends.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> TokenProblem(std::string_view token) {
    // Length is checked before characters, so a short token with bad characters is reported for
    // its length.
    if (token.size() < kMinTokenLength)
        return "the access token has " + std::to_string(token.size()) + " characters; it needs at least " +
               std::to_string(kMinTokenLength);
    for (char c : token)
        if (!CookieSafe(c))
            return "the access token may hold printable ASCII characters only, without spaces, quotes, "
                   "commas, semicolons or backslashes";
    return std::nullopt;
}

bool TokensMatch(std::string_view token, std::string_view given) {
    // Equal-length digests compared in constant time: neither length nor content leaks.
    const auto expected = Digest(token);
    const auto offered = Digest(given);
    // The digests are always compared before the empty test, because && stops early only on the
    // right side. An empty configured token never matches, even against an empty offered one whose
    // digest is equal.
    return sodium_memcmp(expected.data(), offered.data(), expected.size()) == 0 && !token.empty();
}

std::string_view BearerToken(std::string_view authorization) {
    constexpr std::string_view kScheme = "Bearer ";
    // A header of exactly "Bearer " with nothing after it is refused, like a shorter one.
    if (authorization.size() <= kScheme.size()) return {};
    // OR-ing 0x20 lowercases ASCII capitals and leaves the space as it is, so "bearer " and
    // "BEARER " pass.
    for (std::size_t i = 0; i < kScheme.size(); ++i)  // the scheme is case-insensitive
        if ((authorization[i] | 0x20) != (kScheme[i] | 0x20)) return {};
    return Trimmed(authorization.substr(kScheme.size()));
}

std::string_view CookieToken(std::string_view cookies) {
    while (!cookies.empty()) {
        const std::size_t end = cookies.find(';');
        // Each ';'-separated pair is trimmed and matched by exact name. With "a=1; NAME=xyz",
        // where NAME is kSessionCookie, the first match returns "xyz", quotes and all.
        const std::string_view pair = Trimmed(cookies.substr(0, end));
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == kSessionCookie)
            return pair.substr(equals + 1);
        // The last pair has no ';' after it, so the loop ends there.
        if (end == std::string_view::npos) break;
        cookies.remove_prefix(end + 1);
    }
    return {};
}

std::string SessionCookie(std::string_view token) {
    // The token goes in unescaped, which the character rule of TokenProblem makes fit a cookie
    // value.
    return std::string(kSessionCookie) + "=" + std::string(token) + "; Path=/; HttpOnly; SameSite=Strict";
}

}  // namespace orv::web
