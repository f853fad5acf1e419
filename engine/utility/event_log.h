// The touch controller's event log: Capture pulls its pieces into a log file, Clear
// erases it on the controller, Diagnose turns a log file into its two text files. Each
// tells its boxes through Events, in the window's words and order, and returns a typed
// result.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "engine/events.h"
#include "engine/result.h"
#include "engine/utility/controller.h"
#include "platform/files.h"
#include "protocol/log_file.h"

namespace orv::engine {

// Asked for the log file once the pieces are read; nothing when the operator cancelled.
using ChooseLogPath = std::function<std::optional<std::string>()>;

struct LogCaptureResult {
    Result result;
    int missing = 0;  // pieces that did not arrive
};

// Reads every piece into log (a piece that does not arrive keeps what log held), then
// writes log to the chosen file whole. A file with missing pieces is still written, but
// never reported as a finished record. An LED controller has no log: NoDevice, with
// nothing told.
LogCaptureResult CaptureEventLog(utility::Controller& controller, platform::Files& files, utility::LogBuffer& log,
                                 const ChooseLogPath& choosePath, Events& events);

// Erases the log on a touch controller.
Result ClearEventLog(utility::Controller& controller, Events& events);

// The two files a diagnosis writes next to the log file.
std::string LogDumpPath(const std::string& logPath);     // the hex dump
std::string LogRecordsPath(const std::string& logPath);  // the record list

// Reads the log file at path and writes its hex dump and record list. A file that cannot
// be read or is no log file is FileRefused, with nothing told (the window asks for
// another).
Result DiagnoseEventLog(platform::Files& files, const std::string& path, Events& events);

// What Capture and Diagnose tell when the operator cancels the file chooser.
Notice SaveCancelledNotice();
Notice LoadCancelledNotice();

}  // namespace orv::engine
