// orvane doctor [--json]: the station doctor's checks, each ok, warning or failure
// with its fix.
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterDoctorCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
