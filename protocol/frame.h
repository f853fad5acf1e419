// Frame: the 64-byte report both programs send and receive.
#pragma once

#include <array>
#include <cstdint>

namespace orv {

using Frame = std::array<std::uint8_t, 64>;

}  // namespace orv
