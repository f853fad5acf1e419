// The simulator link's wire format, shared by the client (sim_link.cpp) and
// orvane-devsim. Everything runs over SOCK_SEQPACKET Unix sockets, so every packet
// is one message and reports keep their boundaries.
//
// A connection starts with one text request:
//   "LIST"                 -> one packet: the interface paths, one per line, in order
//   "INSTANCES"            -> one packet: "REFUSED", or one "<readable 0|1> <id>" per line
//   "CHANGES"              -> one packet: the bus's change count in decimal
//   "PORT <path>"          -> one packet: the interface's USB port path (empty: unknown)
//   "OPEN <access> <path>" -> "OK <vid> <pid> <in> <out> <page> <usage>" (hexadecimal),
//                             or "ERR <OpenFailure as a number>" and the server hangs up
// LIST, INSTANCES, CHANGES and PORT end the connection. After "OK" the connection is the open handle:
// each client packet is a tag byte and one report, each server packet one input
// report. The server hangs up when the device is unplugged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/hid.h"

namespace orv::platform::simwire {

constexpr char kList[] = "LIST";
constexpr char kInstances[] = "INSTANCES";
constexpr char kChanges[] = "CHANGES";
constexpr char kOpen[] = "OPEN";
constexpr char kPort[] = "PORT";
constexpr char kRefused[] = "REFUSED";

constexpr std::uint8_t kTagWrite = 'W';      // an output report through the interrupt pipe
constexpr std::uint8_t kTagSetOutput = 'S';  // the synchronous set-output-report request

constexpr std::size_t kMaxPacket = 64 * 1024;

struct InterfaceInfo {
    HidIdentity identity;
    HidCaps caps;
};

inline std::string FormatOpenOk(const InterfaceInfo& info) {
    char text[64];
    std::snprintf(text, sizeof text, "OK %x %x %x %x %x %x", info.identity.vendorId,
                  info.identity.productId, info.caps.inputReportByteLength,
                  info.caps.outputReportByteLength, info.caps.usagePage, info.caps.usage);
    return text;
}

inline std::optional<InterfaceInfo> ParseOpenOk(const std::string& text) {
    unsigned v[6] = {};
    if (std::sscanf(text.c_str(), "OK %x %x %x %x %x %x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return std::nullopt;
    InterfaceInfo info;
    info.identity = {static_cast<std::uint16_t>(v[0]), static_cast<std::uint16_t>(v[1])};
    info.caps = {static_cast<std::uint16_t>(v[5]), static_cast<std::uint16_t>(v[4]),
                 static_cast<std::uint16_t>(v[2]), static_cast<std::uint16_t>(v[3])};
    return info;
}

}  // namespace orv::platform::simwire
