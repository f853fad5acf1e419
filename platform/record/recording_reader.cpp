/*
 * Reads a recording back one line at a time: ReadHeader must run first to check the header line,
 * and Next is then called repeatedly, each call taking one raw line from ReadLine and turning its
 * JSON object into a RecordedEvent. lineNumber and lastTime carry over from call to call, so every
 * refusal can cite its line and times are checked against the line before. The first refusal
 * stores its text in problem through Refuse, and from then on Next returns false at once.
 */
#include "platform/record/recording_reader.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "platform/record/recording.h"

namespace orv::platform::record {

namespace {

int HexDigit(char c) {
    // Only lower-case digits count: 'A' gives -1, so FromHex refuses upper-case hex.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Lower-case hex, two digits a byte, as the recorder writes it.
std::optional<std::vector<std::uint8_t>> FromHex(const std::string& text) {
    // Two digits make a byte, so an odd length such as "abc" cannot pair up and is refused.
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "3f", high is 3 and low is 15, giving 3 << 4 | 15 = 63.
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// A string field into value when the object has it; false when it is not a string.
bool StringField(const nlohmann::json& object, const char* name, std::string& value) {
    const auto found = object.find(name);
    // An absent field is not an error and leaves value as it was.
    if (found == object.end()) return true;
    if (!found->is_string()) return false;
    value = found->get<std::string>();
    return true;
}

// A 16-bit number field into value: absent and null leave it empty; false for anything
// else that is not an integer from 0 to 65535.
bool NumberField(const nlohmann::json& object, const char* name, std::optional<std::uint16_t>& value) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) return true;
    // The range is checked before the conversion, so 70000 is refused rather than wrapping to
    // 4464.
    if (!found->is_number_integer() || *found < 0 || *found > 0xFFFF) return false;
    value = found->get<std::uint16_t>();
    return true;
}

}  // namespace

bool RecordingReader::Refuse(const std::string& why) {
    // Always returns false, so callers can write "return Refuse(...)"; lineNumber is the line
    // ReadLine has just counted.
    problem = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
}

RecordingReader::Line RecordingReader::ReadLine(std::string& text) {
    text.clear();
    // Counted before any byte is read, so a refusal of this line cites its own number.
    ++lineNumber;
    std::streambuf& buffer = *in.rdbuf();
    for (;;) {
        const auto c = buffer.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // A clean end is only an end of file right after a '\n'; trailing bytes without one
            // mean the file was cut off.
            if (text.empty()) return Line::End;
            Refuse("cut short (no line end): the recording is truncated");
            return Line::Refused;
        }
        if (c == '\n') return Line::Read;
        // Checked before the push, so text never grows past kMaxLineLength; a line of exactly that
        // length followed by '\n' is still taken.
        if (text.size() == kMaxLineLength) {
            Refuse("longer than " + std::to_string(kMaxLineLength) + " bytes");
            return Line::Refused;
        }
        text.push_back(static_cast<char>(c));
    }
}

bool RecordingReader::ReadHeader(RecordingHeader& header) {
    std::string text;
    const Line read = ReadLine(text);
    if (read == Line::End) return Refuse("the file is empty: no recording header");
    if (read == Line::Refused) return false;
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so is
    // refused below.
    const auto object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object() || object.value("recording", nlohmann::json()) != "orvane")
        return Refuse("not a recording header (\"recording\":\"orvane\")");
    const auto version = object.find("version");
    if (version == object.end() || !version->is_number_integer())
        return Refuse("the header has no integer version");
    if (*version != kFormatVersion)
        return Refuse("recording version " + version->dump() + " is not known (this reader takes " +
                      std::to_string(kFormatVersion) + ")");
    header.version = kFormatVersion;
    if (!StringField(object, "program", header.program) ||
        !StringField(object, "program_version", header.programVersion) ||
        !StringField(object, "started_utc", header.startedUtc))
        return Refuse("a header field that is not a string");
    return true;
}

bool RecordingReader::Next(RecordedEvent& event) {
    // Once a line has been refused, every later call fails without reading.
    if (!problem.empty()) return false;
    std::string text;
    const Line read = ReadLine(text);
    // End leaves problem empty and Refused has set it, which is how the caller tells the end of
    // the file from a refusal.
    if (read != Line::Read) return false;
    const auto object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object()) return Refuse("not a JSON object");
    // Cleared so that no field from the previous event carries over into this one.
    event = RecordedEvent{};
    event.line = lineNumber;
    const auto time = object.find("t_us");
    // The upper bound keeps an unsigned value above the largest int64_t from wrapping to a
    // negative time.
    if (time == object.end() || !time->is_number_integer() || *time < 0 ||
        *time > std::numeric_limits<std::int64_t>::max())
        return Refuse("no t_us, or not a count of microseconds");
    event.tUs = time->get<std::int64_t>();
    // Equal times are allowed; only a time earlier than the line above's is refused.
    if (event.tUs < lastTime)
        return Refuse("t_us " + std::to_string(event.tUs) + " goes back before the line above's " +
                      std::to_string(lastTime));
    lastTime = event.tUs;
    if (!StringField(object, "ev", event.ev) || event.ev.empty()) return Refuse("no ev, the event's kind");
    if (!StringField(object, "node", event.node) || !StringField(object, "port", event.port) ||
        !StringField(object, "path", event.path) || !StringField(object, "status", event.status))
        return Refuse("a node, port, path or status that is not a string");
    // The identity fields are parsed only on "device" lines; on other lines they stay empty.
    if (event.ev == "device" &&
        (!StringField(object, "instance", event.instance) || !NumberField(object, "vendor", event.vendor) ||
         !NumberField(object, "product", event.product) || !NumberField(object, "usage_page", event.usagePage) ||
         !NumberField(object, "usage", event.usage) ||
         !NumberField(object, "input_report_length", event.inputReportLength) ||
         !NumberField(object, "output_report_length", event.outputReportLength)))
        return Refuse("a device line whose identity is not numbers from 0 to 65535 and an instance text");
    const auto bytes = object.find("bytes");
    if (bytes != object.end()) {
        if (!bytes->is_string()) return Refuse("bytes that are not a string");
        const auto& hex = bytes->get_ref<const std::string&>();
        // Two hex characters per byte, so the limit is checked on the text before any decoding.
        if (hex.size() > 2 * kMaxEventBytes)
            return Refuse("more than " + std::to_string(kMaxEventBytes) + " bytes in one event");
        event.bytes = FromHex(hex);
        if (!event.bytes) return Refuse("bytes that are not lower-case hex, two digits a byte");
    }
    return true;
}

}  // namespace orv::platform::record
