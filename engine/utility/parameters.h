// Orvane Utility's parameter operations on the connected controller: the read at
// Connect, Save, Default and the touch controller's Switch. Each tells its boxes through
// Events, in the window's words and order, and returns a typed result.
#pragma once

#include <optional>
#include <variant>

#include "engine/events.h"
#include "engine/result.h"
#include "engine/utility/controller.h"
#include "protocol/parameter_block.h"

namespace orv::engine {

// The block of the controller's kind: a touch controller's or an LED controller's.
using ParameterBlock = std::variant<utility::TouchParameterBlock, utility::ZoneBrightnessBlock>;

struct ParameterResult {
    Result result;
    std::optional<ParameterBlock> block;  // the block read, or the one Default saved
};

// Reads the default block (not used) and then the block itself.
ParameterResult ReadParameters(utility::Controller& controller, Events& events);
// Saves block, which must be of the controller's kind.
Result SaveParameters(utility::Controller& controller, const ParameterBlock& block, Events& events);
// Reads the default block, takes it into current (a touch block keeps its first four
// bytes) and saves the outcome; current is saved unchanged when the defaults did not come.
ParameterResult RestoreDefaultParameters(utility::Controller& controller, const ParameterBlock& current,
                                         Events& events);
// Switches a touch controller; an LED controller has nothing to switch (NoDevice).
Result SwitchTouchController(utility::Controller& controller, Events& events);

}  // namespace orv::engine
