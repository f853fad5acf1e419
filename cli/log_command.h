// orvane log capture OUT | log diagnose FILE: the touch controller's event log pulled
// into a log file, and a log file turned into its two text files, by Orvane Utility's
// event log operations (the same files and texts as the window).
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterLogCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
