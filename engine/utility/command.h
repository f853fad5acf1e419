// One addressed command to the connected controller and how its reply ended, as the
// verdict of an operation that needs it answered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/result.h"
#include "engine/utility/controller.h"

namespace orv::engine {

struct CommandReply {
    bool sent = false;
    std::optional<std::uint8_t> status;  // nothing: no report came
};

// Builds the addressed frame for the controller, sends it and, once sent, reads the reply.
CommandReply SendCommand(utility::Controller& controller, std::uint8_t code,
                         std::span<const std::uint8_t> parameters = {});

// Success for an answered status; NotAnswered when no reply came in time or it came
// with status 0; Failed when the frame did not go out or the link failed otherwise
// (the device went away).
Verdict VerdictOf(const CommandReply& reply, const HidLink& link);

}  // namespace orv::engine
