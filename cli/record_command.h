// orvane record read|write|format: the production record kept on the controller, run by
// Orvane Utility's record panel after the window's login; the role decides, as in the
// window, which of them is offered.
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterRecordCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
