// orvane params get|set: the connected controller's parameter block (a touch
// controller's touch parameters, an LED controller's zone brightness) by name, read and
// saved by Orvane Utility's parameter panel.
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterParamsCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
