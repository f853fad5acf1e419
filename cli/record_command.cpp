/*
 * Registers `record` with read, write and format subcommands generated from kActions, all sharing
 * one RecordOptions. Run connects to the device and fills a RecordRequest from the login's staff
 * and customer and the first network adapter's address. It logs in when --staff is given, checks
 * that the role may use the action, runs engine::RunRecord and journals the outcome through
 * Finish. A successful read also prints the record's lines. A role whose login itself formats runs
 * the Format inside the login, and that result is returned instead of the action asked for.
 */
#include "cli/record_command.h"

#include "access/roles.h"
#include "cli/login_options.h"
#include "cli/utility_link.h"
#include "engine/station/one_node_platform.h"
#include "engine/utility/production_record.h"
#include "journal/entry.h"
#include "protocol/record_data.h"

namespace orv::cli {

namespace {

using engine::RecordOperation;

// One row per subcommand, linking its name and help to the engine operation, the permission
// checked and the journal's operation name.
struct RecordAction {
    const char* name;
    const char* description;
    const char* button;  // the window's caption
    RecordOperation operation;
    access::Operation offered;  // what the login's role must be allowed
    const char* journalled;     // the journal's name of the operation
};

// Static storage, so the reference to each row captured by the callbacks stays valid for the whole
// run.
constexpr RecordAction kActions[] = {
    {"read", "read the production record and print its six lines (Read)", "Read", RecordOperation::Read,
     access::Operation::RecordRead, journal::operation::RecordRead},
    {"write", "write the production record with the staff and customer of the login (Record)", "Record",
     RecordOperation::Record, access::Operation::RecordWrite, journal::operation::RecordWrite},
    {"format", "erase the production record (Format)", "Format", RecordOperation::Format,
     access::Operation::RecordFormat, journal::operation::RecordFormat},
};

struct RecordOptions {
    std::string device;
    LoginOptions login;
};

// The record's lines as read: one message each in plain output, and the result's data.
void PrintLines(const engine::RecordResult& run, const std::string& device, Output& out, ResultEvent& result) {
    nlohmann::json lines = nlohmann::json::array();
    for (std::string line : utility::RecordLines(*run.record, run.valid)) {
        // The window's lines end in line breaks of their own; a line of output does not.
        line.erase(line.find_last_not_of("\r\n") + 1);
        if (out.Form() != OutputForm::Json) out.Message(device, MessageIcon::None, line, "");
        lines.push_back(std::move(line));
    }
    // valid is stored as a bool: any nonzero value is true.
    result.data = {{"lines", lines}, {"valid", run.valid != 0}};
}

ResultEvent Run(platform::Platform& platform, const std::string& name, const RecordAction& action,
                LoginOptions login, const utility::CredentialSource& credentials, Output& out) {
    UtilityLink device(platform, name, out);
    if (auto refused = device.Connect()) return *refused;
    engine::RecordRequest request;
    request.operation = action.operation;
    request.staff = login.staff;
    request.customer = login.customer;
    request.adapterAddress = platform.network().firstAdapterAddress();
    // Every run uses the same request, so a tellOutcome changed inside the login callback also
    // applies here.
    const auto run = [&](const char* operation) {
        const auto started = device.Now();
        engine::RecordResult ran = engine::RunRecord(device.Controller(), platform.clock(), request, device.Events());
        ResultEvent result = device.Finish(operation, ran.result, started);
        return std::pair{std::move(ran), std::move(result)};
    };

    // Without --staff the role stays kNoOperator, and May alone decides what that allows.
    access::OperatorRole role = access::kNoOperator;
    std::optional<ResultEvent> formattedAtLogin;
    if (!login.staff.empty()) {
        login.formatsAtLogin = action.operation == RecordOperation::Format;
        const CommandLogin logged = LogIn(login, credentials, name, device.Events(), [&](access::OperatorRole granted) {
            device.SetOperator(login.staff, granted);
            if (!access::FormatsAtLogin(granted)) return;
            // This role's login is the Format, silent as in the window; the command tells
            // how it went.
            request.tellOutcome = false;
            // This Format is journalled as RecordFormat whatever action was asked for, and its
            // text becomes the engine's fixed success or failure message.
            formattedAtLogin = run(journal::operation::RecordFormat).second;
            formattedAtLogin->text = formattedAtLogin->code == ExitCode::Success ? engine::kFormatSuccess
                                                                                 : engine::kFormatFailed;
        });
        if (logged.refused) return *logged.refused;
        role = logged.role;
    }
    // The format done at login is the command's result; the requested action is not run
    // afterwards.
    if (formattedAtLogin) return *formattedAtLogin;
    if (!access::May(role, action.offered))
        return {name, ExitCode::PermissionDenied,
                std::string(action.button) + " is not offered to " +
                    (login.staff.empty() ? "an operator who has not logged in (--staff)" : "this login's role")};
    auto [ran, result] = run(action.journalled);
    // Lines are printed only for a successful Read that returned a record; other actions return
    // Finish's result unchanged.
    if (action.operation == RecordOperation::Read && result.code == ExitCode::Success && ran.record)
        PrintLines(ran, name, out, result);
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
            RunUtilityCommand(session, options->device, [&](platform::Platform& platform, const std::string& node) {
                return Run(platform, node, action, options->login, session.credentials, session.Out());
            });
        });
}

}  // namespace orv::cli
