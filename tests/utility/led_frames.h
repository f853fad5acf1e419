// Golden LED controller frames and colours shared by the LED bench tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/models/device_model.h"
#include "utility/ledbench/led_bench.h"

namespace orv::utility::testing {

using Frames = std::vector<sim::Report>;

// Colours are R, G, B byte triples, which StripPackets indexes from 0 to 2.
constexpr Colour kOff{0, 0, 0};
constexpr Colour kWhite{0xFF, 0xFF, 0xFF};
constexpr Colour kRed{0xFF, 0, 0};
constexpr Colour kGreen{0, 0xFF, 0};
constexpr Colour kBlue{0, 0, 0xFF};

// Every report is 64 bytes long: the given leading bytes, then zeros.
inline sim::Report Padded(std::initializer_list<std::uint8_t> start) {
    sim::Report frame(start);
    frame.resize(64, 0);
    return frame;
}

// Every packet of one strip with every LED in colour.
inline Frames StripPackets(std::uint8_t code, const Colour& colour) {
    // The bottom strip has 96 colour bytes and the other strips have 144. Packets carry at most 61
    // bytes and are numbered from 1, so 144 becomes 61, 61 and 22, and 96 becomes 61 and 35.
    const std::size_t length = code == kBottomStrip ? 96 : 144;
    Frames frames;
    std::uint8_t number = 1;
    for (std::size_t first = 0; first < length; first += 61) {
        const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(61, length - first));
        sim::Report frame = Padded({code, number++, count});
        // The index runs over the whole strip rather than the packet, so the R, G, B order carries
        // across packets: 61 is not a multiple of 3, and packet 2 starts at byte 61, a green
        // component.
        for (std::size_t i = 0; i < count; ++i) frame[3 + i] = colour[(first + i) % 3];
        frames.push_back(frame);
    }
    return frames;
}

inline Frames Joined(std::initializer_list<Frames> parts) {
    Frames all;
    for (const Frames& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The order is left, right, bottom, the order in which the bench sends them.
inline Frames AllStrips(const Colour& colour) {
    return Joined({StripPackets(kLeftStrip, colour), StripPackets(kRightStrip, colour),
                   StripPackets(kBottomStrip, colour)});
}

}  // namespace orv::utility::testing
