// libpq quotes the connection string in some of its messages ("invalid
// percent-encoded token: ..."), password and all. Every message that may hold a
// piece of the push setting passes through MaskPassword before anyone sees it.
#pragma once

#include <string>
#include <string_view>

namespace orv::journal {

inline constexpr const char* kPasswordMask = "***";

// message with every spelling of the setting's password (as written, percent-decoded,
// from a URI's user information or a password= keyword or parameter) as kPasswordMask,
// even when the setting itself is malformed.
std::string MaskPassword(std::string message, std::string_view connection);

}  // namespace orv::journal
