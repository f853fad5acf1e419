// Readable failure output for RomMessage: the text with its line ends escaped.
#pragma once

#include <ostream>

#include "protocol/rom_message.h"

namespace orv {

inline void PrintTo(const RomMessage& m, std::ostream* os) {
    *os << '"';
    for (char c : m.text) {
        if (c == '\r') *os << "\\r";
        else if (c == '\n') *os << "\\n";
        else *os << c;
    }
    *os << "\" caption \"" << m.caption << "\" icon " << static_cast<int>(m.icon);
}

}  // namespace orv
