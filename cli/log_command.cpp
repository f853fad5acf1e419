/*
 * Registers log with two actions. capture pulls the touch controller's event log from one device
 * into a file. diagnose turns a log file into its dump and records files, using no device. Capture
 * goes through RunUtilityCommand, which selects the device and calls Capture with its platform and
 * node. Diagnose writes its own result and sets session.exit. Both actions read one LogOptions
 * shared by their callbacks.
 */
#include "cli/log_command.h"

#include <memory>
#include <optional>
#include <string>

#include "access/roles.h"
#include "cli/login_options.h"
#include "cli/utility_link.h"
#include "engine/utility/event_log.h"
#include "journal/entry.h"

namespace orv::cli {

namespace {

// file holds OUT for capture or FILE for diagnose. device is read only by capture, and login only
// by diagnose.
struct LogOptions {
    std::string device;
    std::string file;
    LoginOptions login;
};

// A refused connection returns its refusal unchanged. Otherwise it checks for a touch controller,
// captures, and finishes the journalled operation.
ResultEvent Capture(platform::Platform& platform, const std::string& name, const std::string& file, Output& out) {
    UtilityLink device(platform, name, out);
    if (auto refused = device.Connect()) return *refused;
    // The window's Record does nothing without a touch controller.
    if (!device.Controller().Touch())
        return {name, ExitCode::NoDevice, "no touch controller: only a touch controller keeps a log"};
    // Taken after the checks and handed to Finish along with the capture's result.
    const auto started = device.Now();
    utility::LogBuffer log{};
    const engine::LogCaptureResult captured = engine::CaptureEventLog(
        device.Controller(), platform.files(), log, [&] { return std::optional(file); }, device.Events());
    ResultEvent result = device.Finish(journal::operation::LogCapture, captured.result, started);
    // The result's data is replaced by the file's name.
    result.data = {{"file", file}};
    return result;
}

// A diagnosis needs no device, only a login whose role is offered Diagnose.
ResultEvent Diagnose(const std::string& file, const LoginOptions& login, const utility::CredentialSource& credentials,
                     Output& out) {
    // An empty name tags the events and the result as belonging to no device.
    const std::string name;  // no device
    OutputEvents events(out, name);
    // Without --staff the role stays kNoOperator, and May alone decides whether that role may
    // diagnose.
    access::OperatorRole role = access::kNoOperator;
    if (!login.staff.empty()) {
        // Nothing runs at grant. Because formatsAtLogin stays false, LogIn refuses a role that
        // formats the record at login.
        const CommandLogin logged = LogIn(login, credentials, name, events, [](access::OperatorRole) {});
        if (logged.refused) return *logged.refused;
        role = logged.role;
    }
    if (!access::May(role, access::Operation::LogDiagnose))
        return {name, ExitCode::PermissionDenied,
                std::string("Diagnose is not offered to ") +
                    (login.staff.empty() ? "an operator who has not logged in (--staff)" : "this login's role")};
    const auto files = platform::makeSystemPlatform();
    const engine::Result diagnosed = engine::DiagnoseEventLog(files->files(), file, events);
    // A file that is not a log gets its own exit code. Every other verdict goes through ResultOf.
    if (diagnosed.verdict == engine::Verdict::FileRefused)
        return {name, ExitCode::FileRefused, file + ": not a log file"};
    ResultEvent result = ResultOf(name, diagnosed);
    // The data names the two files derived from the log file's path.
    result.data = {{"dump", engine::LogDumpPath(file)}, {"records", engine::LogRecordsPath(file)}};
    return result;
}

}  // namespace

void RegisterLogCommand(CLI::App& app, Session& session) {
    auto options = std::make_shared<LogOptions>();
    CLI::App* log = app.add_subcommand("log", "the touch controller's event log");
    // Exactly one action must follow log.
    log->require_subcommand(1);
    log->fallthrough();  // --device also after the action
    log->add_option("--device", options->device, "a device's node or instance identifier");

    CLI::App* capture = log->add_subcommand("capture", "pull the controller's log into a log file (Record)");
    capture->add_option("OUT", options->file, "the log file to write (replaced whole)")->required();
    capture->callback([options, &session] {
        // RunUtilityCommand picks the device from --device and calls this once with its platform
        // and node.
        RunUtilityCommand(session, options->device, [&](platform::Platform& platform, const std::string& node) {
            return Capture(platform, node, options->file, session.Out());
        });
    });

    CLI::App* diagnose =
        log->add_subcommand("diagnose", "turn a log file into FILE.TXT and FILE.Diagnose (Diagnose)");
    diagnose->add_option("FILE", options->file, "a log file")->required();
    AddLoginOptions(*diagnose, options->login);
    // No device is involved, so the result is written and the exit code set here directly.
    diagnose->callback([options, &session] {
        const ResultEvent result = Diagnose(options->file, options->login, session.credentials, session.Out());
        session.Out().Result(result);
        session.exit = result.code;
    });
}

}  // namespace orv::cli
