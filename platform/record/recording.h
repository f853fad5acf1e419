// One recording: a JSON-lines file of what crosses the platform seam (docs/recording.md
// holds the format). Every event is one line written whole by one call, so a crash
// keeps every line before it and threads never interleave within a line.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record/json_line.h"

namespace orv::platform::record {

// The format's version, the header's "version": raised whenever a reader of the
// previous version would misread a line.
inline constexpr int kFormatVersion = 1;

class Recording {
public:
    // The time of an event since the recording began.
    using Elapsed = std::function<std::chrono::microseconds()>;

    // Creates the file at path, mode 0600, and writes its header. Refused (nullptr,
    // with why) when anything is at path already, a link included: a recording never
    // overwrites a file. elapsed: the events' time base, a steady clock from now unless
    // given (a test's fake clock, so that its recorded gaps are the bus's).
    static std::shared_ptr<Recording> Create(const std::string& path, std::string& why, Elapsed elapsed = {});
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // Writes one event line: its time, ev, then fields in their order.
    void Event(std::string_view ev, Fields fields);

    // Whether node opens for the first time, or with another identity than at its last
    // "device" line (a device that restarted into another mode under the same node): the
    // caller then writes its "device" line. A node counts as present from then on.
    bool NewIdentity(const std::string& node, const std::string& identity);
    // A listing of the present interfaces: an "unplug" line for each node recorded
    // before that left it, a "replug" line for each that came back.
    void Listed(const std::vector<std::string>& present);

    const std::string& Path() const { return path; }

private:
    Recording(std::string path, int fd, Elapsed elapsed);
    // With mutex held.
    void Append(std::string_view ev, Fields fields);
    // Writes text, a line with its newline.
    void WriteLine(std::string_view text);

    const std::string path;
    const int fd;
    const Elapsed elapsed;
    std::mutex mutex;
    bool failed = false;                // a write failed: the recording ends there
    struct Node {
        std::string identity;  // as at its last device line
        bool present = true;
    };
    std::map<std::string, Node> nodes;  // every node with a device line
    std::string line;  // the line being written, its capacity kept from line to line
};

}  // namespace orv::platform::record
