// The journal's texts are UTF-8 whatever their source. A byte that is not part of
// valid UTF-8, and NUL, is kept as the four characters \xHH (upper case hex); a
// backslash is doubled only where it would otherwise read as the start of such an
// escape (before another backslash, before an escaped byte, or before "x" and two hex
// digits). Reading back: "\\" is one backslash, "\xHH" the byte HH, any other
// backslash itself; so every original byte string comes back exactly.
#pragma once

#include <string>
#include <string_view>

namespace orv::journal {

bool IsValidUtf8(std::string_view text);

// The stored form of any bytes: valid UTF-8 without NUL.
std::string EscapeBytes(std::string_view bytes);

// text unchanged when it is valid UTF-8 without NUL (every text this version
// journals), else EscapeBytes: for raw bytes an older version stored, and for texts
// from elsewhere (paths, a device) on their way into JSON.
std::string AsUtf8(std::string_view text);

// For a terminal: C0 controls, DEL and the C1 controls (U+0080..U+009F) as \xHH per
// byte, so a file name cannot move the cursor or retitle the window.
std::string EscapeControls(std::string_view text);

}  // namespace orv::journal
