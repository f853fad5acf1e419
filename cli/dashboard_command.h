// orvane dashboard [--listen ADDR:PORT] [--settings FILE]: the factory dashboard, a web
// page and a read-only JSON API over the line's journal, until Ctrl-C.
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterDashboardCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
