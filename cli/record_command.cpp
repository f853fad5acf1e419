#include "cli/record_command.h"

#include "access/roles.h"
#include "cli/utility_device.h"
#include "cli/utility_link.h"
#include "utility/shell/control_ids.h"

namespace orv::cli {

namespace {

namespace id = utility::id;

struct RecordAction {
    const char* name;
    const char* description;
    const char* button;  // the window's caption
    int control;         // the button
    int offered;         // the control the role shows when it offers the operation
};

constexpr RecordAction kActions[] = {
    {"read", "read the production record and print its six lines (Read)", "Read", id::RecordRead, id::RecordLine1},
    {"write", "write the production record with the staff and customer of the login (Record)", "Record",
     id::RecordWrite, id::RecordWrite},
    {"format", "erase the production record (Format)", "Format", id::RecordFormat, id::RecordFormat},
};

struct RecordOptions {
    std::string device;
    LoginOptions login;
};

ResultEvent Run(UtilityDevice& device, const RecordAction& action, LoginOptions login, Output& out) {
    const bool format = action.control == id::RecordFormat;
    login.formatsAtLogin = format;
    if (auto refused = device.Open(login, true)) return *refused;
    // This role's login has run the Format already, silently, as in the window.
    if (format && access::FormatsAtLogin(device.Dialog().State().operatorRole)) {
        const engine::Result& formatted = device.Dialog().Records().LastOutcome();
        return {device.Name(), CodeOf(formatted.verdict),
                formatted.Succeeded() ? engine::kFormatSuccess : engine::kFormatFailed};
    }
    const EventDialogView& view = device.View();
    if (!view.IsControlVisible(action.offered) || !view.IsControlEnabled(action.control))
        return device.Refused(ExitCode::PermissionDenied,
                              std::string(action.button) + " is not offered to " +
                                  (login.staff.empty() ? "an operator who has not logged in (--staff)" : "this login's role"));
    device.Dialog().OnClicked(action.control);
    ResultEvent result = ResultOf(device.Name(), device.Dialog().Records().LastOutcome());
    if (action.control != id::RecordRead || result.code != ExitCode::Success) return result;
    nlohmann::json lines = nlohmann::json::array();
    for (int control = id::RecordLine1; control <= id::RecordLine6; ++control) {
        // The window's lines end in line breaks of their own; a line of output does not.
        std::string line = view.ControlText(control);
        line.erase(line.find_last_not_of("\r\n") + 1);
        if (out.Form() != OutputForm::Json) out.Message(device.Name(), MessageIcon::None, line, "");
        lines.push_back(std::move(line));
    }
    result.data = {{"lines", lines}, {"valid", device.Dialog().Records().RecordValid() != 0}};
    return result;
}

}  // namespace

void RegisterRecordCommand(CLI::App& app, Session& session) {
    auto options = std::make_shared<RecordOptions>();
    CLI::App* record = app.add_subcommand("record", "the production record kept on the controller");
    record->require_subcommand(1);
    record->fallthrough();  // its options also after the action
    record->add_option("--device", options->device, "a device's node or instance identifier");
    AddLoginOptions(*record, options->login);
    for (const RecordAction& action : kActions)
        record->add_subcommand(action.name, action.description)->callback([options, &session, &action] {
            RunUtilityCommand(session, options->device, false, [&](platform::Platform& all, const std::string& node) {
                UtilityDevice device(all, node, session.Out(), node, session.credentials);
                return Run(device, action, options->login, session.Out());
            });
        });
}

}  // namespace orv::cli
