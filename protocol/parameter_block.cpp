/*
 * Converts two fixed-size parameter blocks between their byte layout and named fields.
 * TouchParameterBlock keeps bytes 0-3 and 21 as read, so Encode after Decode writes them back
 * unchanged, and holds both baud rates as little-endian 32-bit values at bytes 4 and 15.
 * ZoneBrightnessBlock is five single bytes in field order.
 */
#include "protocol/parameter_block.h"

#include <algorithm>

namespace orv::utility {

namespace {

// Little-endian read from a raw pointer into the fixed-size span; e.g. 00 C2 01 00 reads as
// 115200.
std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void WriteLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

TouchParameterBlock TouchParameterBlock::Decode(std::span<const std::uint8_t, kSize> b) {
    TouchParameterBlock block;
    std::copy_n(b.begin(), 4, block.preservedHead.begin());
    block.inBaudRate = ReadLe32(&b[4]);
    block.inProtocol = b[8];
    block.usbPoints = b[9];
    block.rotation = b[10];
    block.xSwap = b[11];
    block.ySwap = b[12];
    block.usbReportMode = b[13];
    block.mouseRightHold = b[14];
    block.comBaudRate = ReadLe32(&b[15]);
    block.comProtocol = b[19];
    block.logOn = b[20];
    block.preservedTail = b[21];
    return block;
}

void TouchParameterBlock::Encode(std::span<std::uint8_t, kSize> b) const {
    std::copy(preservedHead.begin(), preservedHead.end(), b.begin());
    WriteLe32(&b[4], inBaudRate);
    b[8] = inProtocol;
    b[9] = usbPoints;
    b[10] = rotation;
    b[11] = xSwap;
    b[12] = ySwap;
    b[13] = usbReportMode;
    b[14] = mouseRightHold;
    WriteLe32(&b[15], comBaudRate);
    b[19] = comProtocol;
    b[20] = logOn;
    b[21] = preservedTail;
}

ZoneBrightnessBlock ZoneBrightnessBlock::Decode(std::span<const std::uint8_t, kSize> b) {
    // Aggregate order follows the struct's field order: leftTop, leftBottom, rightTop,
    // rightBottom, middleBottom.
    return {b[0], b[1], b[2], b[3], b[4]};
}

void ZoneBrightnessBlock::Encode(std::span<std::uint8_t, kSize> b) const {
    b[0] = leftTop;
    b[1] = leftBottom;
    b[2] = rightTop;
    b[3] = rightBottom;
    b[4] = middleBottom;
}

}  // namespace orv::utility
