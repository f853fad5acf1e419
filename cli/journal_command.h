// orvane journal [--since T] [--device ID] [--operation OP] [--json|--csv]: the
// station's journal; orvane journal push: its new entries into the shared database.
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterJournalCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
