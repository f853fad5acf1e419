// What a device operation did, as every front end and the journal take it: the verdict,
// the step it ended in, what the operator was told, the bytes moved and the device's
// protocol version. Boxes, exit codes and journal entries are all made from this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::engine {

enum class Verdict {
    Success,
    Refused,      // the device answered, but not as asked
    NotAnswered,  // a reply did not come in time, or came with status 0
    Failed,       // a transfer failed, the device went away, or a step went wrong
    Cancelled,    // the operator (or Ctrl-C) stopped it
    NoDevice,     // nothing to work on, or more than one device to choose from
    FileRefused,  // the file the operation needs was not loaded or was refused
    Permission,   // the login's role may not do this, or the system refused access
};

// "success", "refused", "not answered", "failed", "cancelled", "no device",
// "file refused", "permission": the one spelling in the journal, JSON and plain lines.
std::string_view VerdictText(Verdict verdict);
std::optional<Verdict> ParseVerdict(std::string_view text);

// One message the operator is told, in the words, under the caption and with the icon
// a window's box would show (Plain: a box without an icon).
struct Notice {
    enum class Face { Plain, Information, Warning, Error };
    std::string text;
    std::string caption;
    Face face = Face::Information;
};

struct Result {
    Verdict verdict = Verdict::Failed;
    std::string step;          // the step it ended in ("ready", "data", "stop", ...), empty when whole
    std::vector<Notice> told;  // in the order the operator was told
    std::uint64_t bytesMoved = 0;
    std::uint16_t protocolVersion = 0;

    bool Succeeded() const { return verdict == Verdict::Success; }
};

// The result in one line for the operator: the last thing told, else the verdict.
std::string OperatorText(const Result& result);

}  // namespace orv::engine
