// RecordMix: the fixed mixing function of the production record. The utility makes
// the unlock answers and the serial words with it; a controller checks them with it.
#pragma once

#include <cstdint>

namespace orv {

// Maps a 32-bit value and a 16-bit value to a 32-bit value; only the low 16 bits of
// the second argument count.
std::uint32_t RecordMix(std::uint32_t value, std::uint32_t mix);

}  // namespace orv
