// A recording (docs/recording.md) turned into a script of what each recorded HID device
// was asked and how it answered: the requests in order, the replies with their delays,
// and where it left the bus and came back. orvane-devsim --replay and the replay tests
// play it back with ReplayDevice.
#pragma once

#include <chrono>
#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/record/recording_reader.h"
#include "protocol/dfu_frame.h"
#include "sim/models/device_model.h"

namespace orv::sim::replay {

struct RecordedReply {
    Report bytes;
    std::chrono::microseconds after{0};  // since its request
};

// Where a device left after a request: once the program had ended afterReads reads on
// it; back returnsAfter later (never when empty), as the node's next identity when
// returnsAsNext (a restart into another mode), else as itself.
struct RecordedLeave {
    int afterReads = 0;
    std::optional<std::chrono::microseconds> returnsAfter;
    bool returnsAsNext = false;
};

struct Exchange {
    int number = 0;         // from 1, over the whole recording, in its order
    std::size_t line = 0;   // the request's line in the recording
    bool setOutput = false; // sent by the set-output-report request rather than written
    Report request;
    std::vector<RecordedReply> replies;
    std::optional<RecordedLeave> leave;
};

// One device a node was, from its "device" line to the next one.
struct Incarnation {
    DeviceIdentity identity;
    std::vector<Exchange> exchanges;
};

struct RecordedNode {
    std::string node;  // as recorded: "/dev/hidraw3", "sim:0", ...
    std::string port;  // the USB socket, empty when unknown
    std::vector<Incarnation> incarnations;
};

// A serial port of the recording: each request is one frame (the updater's, as the
// download device takes them) of kSerialFrame bytes the program wrote, its reply every
// byte it read before its next frame.
inline constexpr std::size_t kSerialFrame = std::tuple_size_v<DfuFrame>;

struct RecordedPort {
    std::string path;  // as recorded: "/dev/ttyUSB0", ...
    std::vector<Exchange> exchanges;
};

struct Script {
    platform::record::RecordingHeader header;
    std::vector<RecordedNode> nodes;  // in the order of their first "device" line
    std::vector<RecordedPort> ports;  // in the order they were first written
    int exchanges = 0;
};

// The script of a recording; nullopt with problem ("line N: ...") when it is refused.
std::optional<Script> ReadScript(std::istream& in, std::string& problem);

}  // namespace orv::sim::replay
