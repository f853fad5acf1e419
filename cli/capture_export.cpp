/*
 * Turns a recording into pcapng one event at a time. ExportPcapng reads the header's start time,
 * then feeds each event to an Exporter. The Exporter maps device lines to bus and address pairs,
 * and it turns each read, write or set_output with bytes into a usbmon completion packet for
 * PcapngWriter. The first refused event ends the export, and its line number goes in the problem.
 */
#include "cli/capture_export.h"

#include <charconv>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "cli/pcapng_writer.h"
#include "platform/record/recording_reader.h"

namespace orv::cli {

namespace {

using platform::record::RecordedEvent;

constexpr std::uint8_t kTransferInterrupt = 1;
constexpr std::uint8_t kEndpointOut = 0x01;
constexpr std::uint8_t kEndpointIn = 0x81;
constexpr int kMaxAddress = 127;  // USB device addresses are 1 to 127

struct UsbDevice {
    std::uint16_t bus = 0;
    std::uint8_t address = 0;
};

// The recording's start in microseconds since the epoch, from "YYYY-MM-DDTHH:MM:SSZ".
std::optional<std::uint64_t> StartOf(const std::string& utc) {
    // strptime must consume the whole string, so trailing text such as fractional seconds is
    // refused; a start before the epoch is refused because the result is unsigned.
    std::tm parts{};
    const char* end = strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (end == nullptr || *end != '\0') return std::nullopt;
    const std::time_t seconds = timegm(&parts);
    if (seconds < 0) return std::nullopt;
    return static_cast<std::uint64_t>(seconds) * 1'000'000;
}

// The bus of a port "B-p.q", 0 when the port does not name one.
std::uint16_t BusOf(const std::string& port) {
    std::uint16_t bus = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), bus);
    // For "3-1.2" this returns 3; "3" with no dash, an empty port and a number too large for 16
    // bits all give 0.
    if (error != std::errc() || end == port.data() || end == port.data() + port.size() || *end != '-') return 0;
    return bus;
}

// The status word's URB status: 0 done, else the kernel's error.
std::int32_t UrbStatus(const std::string& status) {
    if (status == "ok") return 0;
    if (status == "timeout") return -110;       // ETIMEDOUT
    if (status == "disconnected") return -19;   // ENODEV
    // Any status word other than the three above maps to EIO.
    return -5;                                  // EIO
}

void Put(std::vector<std::uint8_t>& out, std::uint64_t value, int size) {
    // Appends least significant byte first: 0x0102 with size 2 appends 0x02, then 0x01.
    for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The 64-byte usbmon header of a completed interrupt transfer, then its data.
std::vector<std::uint8_t> UsbPacket(std::uint64_t id, UsbDevice device, std::uint8_t endpoint, std::uint64_t time,
                                    std::int32_t status, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> packet;
    packet.reserve(64 + data.size());
    Put(packet, id, 8);
    packet.push_back('C');  // a completion
    packet.push_back(kTransferInterrupt);
    packet.push_back(endpoint);
    packet.push_back(device.address);
    Put(packet, device.bus, 2);
    packet.push_back('-');  // no setup packet
    packet.push_back(0);    // data present
    // The microsecond time splits into seconds and microseconds: 3'500'000 gives 3 and 500000.
    Put(packet, time / 1'000'000, 8);
    Put(packet, time % 1'000'000, 4);
    Put(packet, static_cast<std::uint32_t>(status), 4);
    Put(packet, data.size(), 4);  // transfer length
    Put(packet, data.size(), 4);  // data captured
    Put(packet, 0, 8);            // setup bytes
    Put(packet, 0, 4);            // interval
    Put(packet, 0, 4);            // start frame
    Put(packet, 0, 4);            // transfer flags
    Put(packet, 0, 4);            // isochronous descriptors
    // The fields above total the 64 header bytes reserved for, so the data starts at offset 64.
    packet.insert(packet.end(), data.begin(), data.end());
    return packet;
}

class Exporter {
public:
    Exporter(std::ostream& out, std::uint64_t start) : writer(out, kLinkTypeUsbLinuxMmapped), start(start) {}

    // Takes one event; a refusal's reason, empty when it was taken.
    std::string Take(const RecordedEvent& event) {
        if (event.ev == "device") return Device(event);
        const bool out = event.ev == "write" || event.ev == "set_output";
        if (!out && event.ev != "read") return {};
        if (out && !event.bytes) return event.ev + " without bytes";
        if (!event.bytes) return {};  // a read that brought nothing
        const auto device = devices.find(event.node);
        if (device == devices.end()) return event.ev + " on node " + event.node + ", which has no device line above";
        // The packet id is the count of transfers written so far, so ids run 0, 1, 2 in file
        // order. The header and the pcapng record get the same timestamp.
        const auto packet = UsbPacket(exported, device->second, out ? kEndpointOut : kEndpointIn,
                                      start + static_cast<std::uint64_t>(event.tUs), UrbStatus(event.status),
                                      *event.bytes);
        writer.Packet(start + static_cast<std::uint64_t>(event.tUs), packet);
        ++exported;
        return {};
    }

    std::size_t Exported() const { return exported; }

private:
    std::string Device(const RecordedEvent& event) {
        const std::string& socket = event.port.empty() ? event.node : event.port;
        auto known = sockets.find(socket);
        if (known == sockets.end()) {
            const std::uint16_t bus = BusOf(event.port);
            // lastAddress entries start at 0, so the first socket on a bus gets address 1: ports
            // 1-2 and 1-3 get 1 and 2, and a further node on 1-2 reuses 1.
            int& last = lastAddress[bus];
            if (last == kMaxAddress)
                return "more than " + std::to_string(kMaxAddress) + " devices on bus " + std::to_string(bus);
            known = sockets.emplace(socket, UsbDevice{bus, static_cast<std::uint8_t>(++last)}).first;
        }
        // A node named again by a later device line is remapped to that line's device.
        devices[event.node] = known->second;
        return {};
    }

    PcapngWriter writer;
    const std::uint64_t start;
    std::map<std::string, UsbDevice> sockets;      // by port, or node when portless
    std::map<std::string, UsbDevice> devices;      // by node
    std::map<std::uint16_t, int> lastAddress;      // by bus
    std::size_t exported = 0;
};

}  // namespace

CaptureExport ExportPcapng(std::istream& in, std::ostream& out) {
    CaptureExport result;
    platform::record::RecordingReader reader(in);
    platform::record::RecordingHeader header;
    if (!reader.ReadHeader(header)) return {reader.Problem()};
    const auto start = StartOf(header.startedUtc);
    if (!start) return {"line 1: started_utc is not a time YYYY-MM-DDTHH:MM:SSZ"};
    Exporter exporter(out, *start);
    RecordedEvent event;
    while (reader.Next(event)) {
        const std::string refused = exporter.Take(event);
        // Stops at the first refusal, so out then holds only the packets written before it.
        if (!refused.empty()) return {"line " + std::to_string(event.line) + ": " + refused};
    }
    // Next returning false with a problem is a read error, not the end of the recording.
    if (!reader.Problem().empty()) return {reader.Problem()};
    result.packets = exporter.Exported();
    return result;
}

}  // namespace orv::cli
