// The dashboard's access token: off the loopback address every request must carry it,
// as "Authorization: Bearer TOKEN", as the session cookie, or, on the page's first
// load, as "?token=TOKEN", which sets the cookie.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::web {

inline constexpr const char* kSessionCookie = "orvane_dashboard";
// Shorter tokens are refused: they could be guessed.
inline constexpr std::size_t kMinTokenLength = 16;

// Nothing when the token may be used (at least kMinTokenLength printable ASCII
// characters, none that a cookie cannot carry); otherwise why not.
std::optional<std::string> TokenProblem(std::string_view token);

// Whether given is the token, in a time that does not depend on where they differ or
// on either length.
bool TokensMatch(std::string_view token, std::string_view given);

// The token of an Authorization header ("Bearer TOKEN"); empty when it has none.
std::string_view BearerToken(std::string_view authorization);
// The session cookie's value in a Cookie header; empty when it has none.
std::string_view CookieToken(std::string_view cookies);
// The Set-Cookie value that keeps the token for this site's requests only, out of the
// page's scripts' reach.
std::string SessionCookie(std::string_view token);

}  // namespace orv::web
