#include "cli/log_command.h"

#include "cli/utility_device.h"
#include "utility/shell/control_ids.h"

namespace orv::cli {

namespace {

namespace id = utility::id;

struct LogOptions {
    std::string device;
    std::string file;
    LoginOptions login;
};

ResultEvent Capture(UtilityDevice& device, const std::string& file) {
    if (auto refused = device.Open({}, true)) return *refused;
    // The window's Record does nothing without a touch controller.
    if (device.Dialog().State().deviceKind != utility::kTouchController)
        return device.Refused(ExitCode::NoDevice, "no touch controller: only a touch controller keeps a log");
    ResultEvent result = device.Run(journal::SuccessShown::Message, [&] { device.Dialog().OnClicked(id::LogRecord); });
    result.data = {{"file", file}};
    return result;
}

ResultEvent Diagnose(UtilityDevice& device, const std::string& file, const LoginOptions& login) {
    if (auto refused = device.Open(login, false)) return *refused;
    if (!device.View().IsControlEnabled(id::LogDiagnose))
        return device.Refused(ExitCode::PermissionDenied,
                              std::string("Diagnose is not offered to ") +
                                  (login.staff.empty() ? "an operator who has not logged in (--staff)" : "this login's role"));
    ResultEvent result = device.Run(journal::SuccessShown::Message, [&] { device.Dialog().OnClicked(id::LogDiagnose); });
    // A file that is no log file is put aside without a box: the path edit asks again.
    if (device.Told().messages.empty() && device.View().ControlText(id::LogPath) != file)
        return device.Refused(ExitCode::FileRefused, file + ": not a log file");
    result.data = {{"dump", file + ".TXT"}, {"records", file + ".Diagnose"}};
    return result;
}

}  // namespace

void RegisterLogCommand(CLI::App& app, Session& session) {
    auto options = std::make_shared<LogOptions>();
    CLI::App* log = app.add_subcommand("log", "the touch controller's event log");
    log->require_subcommand(1);
    log->fallthrough();  // --device also after the action
    log->add_option("--device", options->device, "a device's node or instance identifier");

    CLI::App* capture = log->add_subcommand("capture", "pull the controller's log into a log file (Record)");
    capture->add_option("OUT", options->file, "the log file to write (replaced whole)")->required();
    capture->callback([options, &session] {
        RunUtilityCommand(session, options->device, false, [&](platform::Platform& all, const std::string& node) {
            UtilityDevice device(all, node, session.Out(), node, session.credentials, options->file);
            return Capture(device, options->file);
        });
    });

    CLI::App* diagnose =
        log->add_subcommand("diagnose", "turn a log file into FILE.TXT and FILE.Diagnose (Diagnose)");
    diagnose->add_option("FILE", options->file, "a log file")->required();
    AddLoginOptions(*diagnose, options->login);
    diagnose->callback([options, &session] {
        RunUtilityCommand(session, options->device, true, [&](platform::Platform& all, const std::string& node) {
            UtilityDevice device(all, node, session.Out(), node, session.credentials, options->file);
            return Diagnose(device, options->file, options->login);
        });
    });
}

}  // namespace orv::cli
