// The exit codes of orvane: stable, documented in the README, one per kind of ending.
#pragma once

#include <string_view>

#include "engine/result.h"
#include "engine/station/present_devices.h"

namespace orv::cli {

enum class ExitCode : int {
    Success = 0,
    Failed = 1,            // the operation ran and failed (no reply, refused step, lost device)
    NoDevice = 2,          // no device for the operation, or a named one not there
    FileRefused = 3,       // the firmware or log file was not taken
    PermissionDenied = 4,  // a device node, port or file that may not be opened
    Usage = 5,             // the command line itself is wrong
    Cancelled = 6,         // Ctrl-C stopped the run
    JournalNotWritten = 7,  // --require-journal: an operation's journal entry was lost
    SeveralDevices = 8,     // more than one device fits and none was named
};

// The code of an operation's verdict.
ExitCode CodeOf(engine::Verdict verdict);

// The code of a device choice that chose nothing (Success when it chose).
ExitCode CodeOf(engine::station::ChoiceProblem problem);

// The result event's "outcome" word for a code.
std::string_view OutcomeName(ExitCode code);

// The code of a whole run of several devices: success when every one succeeded,
// cancelled when any was cancelled, otherwise the first failure's code.
ExitCode Combined(ExitCode first, ExitCode next);

}  // namespace orv::cli
