// The blocks of a pcapng file, little-endian: one section, one interface, and an
// Enhanced Packet Block for each packet, its time in microseconds (the interface's
// default resolution).
#pragma once

#include <cstdint>
#include <ostream>
#include <span>

namespace orv::cli {

class PcapngWriter {
public:
    // Writes the Section Header Block and one Interface Description Block.
    PcapngWriter(std::ostream& out, std::uint16_t linkType);

    void Packet(std::uint64_t microsecondsSinceEpoch, std::span<const std::uint8_t> data);

private:
    std::ostream& out;
};

}  // namespace orv::cli
