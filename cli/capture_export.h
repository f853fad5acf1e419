// A recording's HID reports as USB interrupt transfers in a pcapng file (link type
// LINKTYPE_USB_LINUX_MMAPPED), for a packet analyser: every write and set_output an OUT
// transfer to the device's endpoint 1, every read that brought bytes an IN transfer from
// endpoint 0x81, at the recording's start plus the event's t_us.
//
// Device numbers: each "device" line's port "B-p.q" is on bus B; a node with no port is
// on bus 0. Each port (or portless node) gets the next device address on its bus, from
// 1, in the order of the device lines, so the collections of one composite device share
// its address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

namespace orv::cli {

inline constexpr std::uint16_t kLinkTypeUsbLinuxMmapped = 220;

struct CaptureExport {
    std::string problem;       // why the recording was refused; empty when it was exported
    std::size_t packets = 0;   // the transfers written
};

// Reads the recording from in and writes the pcapng file to out. On a refusal, out
// holds a part of the file: the caller discards it.
CaptureExport ExportPcapng(std::istream& in, std::ostream& out);

}  // namespace orv::cli
