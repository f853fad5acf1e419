/*
 * Writes a little-endian pcapng stream. The constructor emits the Section Header Block and a
 * single Interface Description Block. Each Packet call then appends one Enhanced Packet Block on
 * interface 0. Every block passes through WriteBlock, which frames the body with its type and
 * length. All integers pass through Put, so byte order does not depend on the host.
 */
#include "cli/pcapng_writer.h"

#include <vector>

namespace orv::cli {

namespace {

constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescription = 1;
constexpr std::uint32_t kEnhancedPacket = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;

// Appends the low size bytes of value, least significant first: 0x1A2B3C4D with size 4 becomes 4D
// 3C 2B 1A.
void Put(std::vector<std::uint8_t>& block, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) block.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A block: its type, total length, body padded to four bytes, and the length again.
void WriteBlock(std::ostream& out, std::uint32_t type, const std::vector<std::uint8_t>& body) {
    // A 22-byte body needs 2 padding bytes, giving a total length of 12 + 22 + 2 = 36. The 12
    // covers the type, the leading length and the trailing length.
    const std::size_t padding = (4 - body.size() % 4) % 4;
    const auto length = static_cast<std::uint32_t>(12 + body.size() + padding);
    std::vector<std::uint8_t> block;
    block.reserve(length);
    Put(block, type, 4);
    Put(block, length, 4);
    block.insert(block.end(), body.begin(), body.end());
    block.insert(block.end(), padding, 0);
    Put(block, length, 4);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
}

}  // namespace

PcapngWriter::PcapngWriter(std::ostream& out, std::uint16_t linkType) : out(out) {
    std::vector<std::uint8_t> section;
    Put(section, kByteOrderMagic, 4);
    Put(section, 1, 2);                       // major version
    Put(section, 0, 2);                       // minor version
    Put(section, ~std::uint64_t{0}, 8);       // section length: not given
    WriteBlock(out, kSectionHeader, section);
    std::vector<std::uint8_t> interface;
    Put(interface, linkType, 2);
    Put(interface, 0, 2);                     // reserved
    Put(interface, 0, 4);                     // no snapshot length limit
    WriteBlock(out, kInterfaceDescription, interface);
}

void PcapngWriter::Packet(std::uint64_t microsecondsSinceEpoch, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> packet;
    // The 20 bytes are the five 4-byte fields written before the packet data.
    packet.reserve(20 + data.size());
    Put(packet, 0, 4);  // the one interface
    // The 64-bit time is written as its high 32 bits, then its low 32 bits; 0x0000000500000010
    // becomes 5 followed by 0x10.
    Put(packet, microsecondsSinceEpoch >> 32, 4);
    Put(packet, microsecondsSinceEpoch & 0xFFFFFFFF, 4);
    Put(packet, data.size(), 4);  // captured length
    Put(packet, data.size(), 4);  // original length
    packet.insert(packet.end(), data.begin(), data.end());
    WriteBlock(out, kEnhancedPacket, packet);
}

}  // namespace orv::cli
