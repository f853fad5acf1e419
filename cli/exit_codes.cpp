/*
 * Maps engine verdicts and device-choice problems onto orvane's exit codes, names each code for
 * the result event, and folds per-device codes into one run code.
 */
#include "cli/exit_codes.h"

namespace orv::cli {

ExitCode CodeOf(engine::Verdict verdict) {
    using engine::Verdict;
    switch (verdict) {
    case Verdict::Success: return ExitCode::Success;
    case Verdict::Cancelled: return ExitCode::Cancelled;
    case Verdict::NoDevice: return ExitCode::NoDevice;
    case Verdict::FileRefused: return ExitCode::FileRefused;
    case Verdict::Permission: return ExitCode::PermissionDenied;
    // Refused, NotAnswered and Failed leave the switch and become Failed, as does any value
    // outside the listed verdicts.
    case Verdict::Refused:
    case Verdict::NotAnswered:
    case Verdict::Failed: break;
    }
    return ExitCode::Failed;
}

ExitCode CodeOf(engine::station::ChoiceProblem problem) {
    using engine::station::ChoiceProblem;
    switch (problem) {
    case ChoiceProblem::None: return ExitCode::Success;
    case ChoiceProblem::PermissionDenied: return ExitCode::PermissionDenied;
    case ChoiceProblem::SeveralDevices: return ExitCode::SeveralDevices;
    // Every choice problem other than permission or ambiguity reports as NoDevice, including a
    // named device that is absent or does not fit.
    case ChoiceProblem::NoDevice:
    case ChoiceProblem::NotPresent:
    case ChoiceProblem::NotFitting: break;
    }
    return ExitCode::NoDevice;
}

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
    case ExitCode::SeveralDevices: return "several-devices";
    }
    return "failed";
}

ExitCode Combined(ExitCode first, ExitCode next) {
    // Cancelled outranks everything; otherwise the first non-success sticks. Folding Failed and
    // then NoDevice into Success gives Failed, while any Cancelled among them gives Cancelled.
    if (first == ExitCode::Cancelled || next == ExitCode::Cancelled) return ExitCode::Cancelled;
    return first != ExitCode::Success ? first : next;
}

}  // namespace orv::cli
