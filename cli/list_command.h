// orvane list: the family devices present (and the serial ports).
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterListCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
