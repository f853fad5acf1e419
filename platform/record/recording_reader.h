// Reads a recording back (docs/recording.md): the header, then one typed event a line.
// A file that is cut short, goes back in time, holds a line that is not an event or
// bytes that are not hex, or is of an unknown version is refused with the line's number.
// Memory stays bounded: a line longer than kMaxLineLength is refused before it is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace orv::platform::record {

// The longest line a reader takes, its line end excluded; a serial read fits well within.
inline constexpr std::size_t kMaxLineLength = 1024 * 1024;
// The most bytes one event's "bytes" may hold.
inline constexpr std::size_t kMaxEventBytes = 256 * 1024;

struct RecordingHeader {
    int version = 0;
    std::string program;
    std::string programVersion;
    std::string startedUtc;
};

// One event line. Fields an event kind does not have are left empty.
struct RecordedEvent {
    std::size_t line = 0;    // its line number in the file, from 1
    std::int64_t tUs = 0;    // microseconds since the recording began
    std::string ev;          // its kind: "write", "read", "device", ...
    std::string node;        // HID events
    std::string path;        // serial events: the port's device path
    std::string port;        // "device": the USB socket, empty when unknown
    std::string status;      // "ok", "timeout", ...
    std::optional<std::vector<std::uint8_t>> bytes;  // when the line has bytes
    // "device": the identity; a number is empty when the device would not tell.
    std::string instance;
    std::optional<std::uint16_t> vendor, product, usagePage, usage, inputReportLength, outputReportLength;
};

class RecordingReader {
public:
    explicit RecordingReader(std::istream& in) : in(in) {}

    // Reads the header line; false, with Problem(), when the file is refused.
    bool ReadHeader(RecordingHeader& header);
    // Reads the next event: false at the file's end (Problem() empty) or when the file
    // is refused (Problem() says why and where).
    bool Next(RecordedEvent& event);

    const std::string& Problem() const { return problem; }

private:
    enum class Line { Read, End, Refused };
    Line ReadLine(std::string& text);
    bool Refuse(const std::string& why);

    std::istream& in;
    std::size_t lineNumber = 0;
    std::int64_t lastTime = 0;
    std::string problem;
};

}  // namespace orv::platform::record
