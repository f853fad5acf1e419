// Flashwick's four operations as subcommands: flash, erase, default, enter-download.
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterFlashCommands(CLI::App& app, Session& session);

}  // namespace orv::cli
