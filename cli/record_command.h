// orvane record read|write|format: the production record kept on the controller, each
// the engine's record run after the window's login; the role table decides, as in the
// window, which of them the login may run.
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterRecordCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
