// `orvane station JOB`: the station window's run from the command line. The job is
// read and armed with a login, then every unit plugged into a socket runs it on a
// thread of its own until Ctrl-C (or, with --once, the units present at the start).
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterStationCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
