// orvane capture export FILE --pcapng [-o OUT]: a recording (docs/recording.md) as USB
// interrupt transfers in a pcapng file for a packet analyser.
#pragma once

#include "cli/command.h"

namespace orv::cli {

void RegisterCaptureCommand(CLI::App& app, Session& session);

}  // namespace orv::cli
