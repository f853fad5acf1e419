#include "cli/exit_codes.h"

namespace orv::cli {

std::string_view OutcomeName(ExitCode code) {
    switch (code) {
    case ExitCode::Success: return "success";
    case ExitCode::Failed: return "failed";
    case ExitCode::NoDevice: return "no-device";
    case ExitCode::FileRefused: return "file-refused";
    case ExitCode::PermissionDenied: return "permission-denied";
    case ExitCode::Usage: return "usage";
    case ExitCode::Cancelled: return "cancelled";
    case ExitCode::JournalNotWritten: return "journal-not-written";
    }
    return "failed";
}

ExitCode Combined(ExitCode first, ExitCode next) {
    if (first == ExitCode::Cancelled || next == ExitCode::Cancelled) return ExitCode::Cancelled;
    return first != ExitCode::Success ? first : next;
}

}  // namespace orv::cli
