/*
 * Adds the login options to a subcommand and runs a command's login. The password is read, matched
 * against the credential table, and wiped. A role that formats the production record at login is
 * refused unless the command is that format. The remaining notices are told through events. In
 * LogIn the password is wiped on the refusal path and after matching.
 */
#include "cli/login_options.h"

#include "access/login.h"
#include "cli/cancel.h"
#include "cli/password_input.h"
#include "ui/dialog/wipe_text.h"

namespace orv::cli {

void AddLoginOptions(CLI::App& command, LoginOptions& login) {
    command.add_option("--staff", login.staff, "log in with this staff identifier (\"Staff:\")");
    command.add_option("--customer", login.customer, "the customer identifier of the login (\"Customer:\")");
    // The check rejects a negative descriptor on the command line; the default -1 is never parsed,
    // so it still selects the terminal.
    command.add_option("--password-fd", login.passwordFd,
                       "read the password as one line from this file descriptor (default: the terminal, "
                       "without echo)")
        ->check(CLI::NonNegativeNumber);
}

std::optional<ResultEvent> ReadLoginPassword(const LoginOptions& login, const std::string& device,
                                             std::string& password) {
    std::string problem;
    // On failure, problem holds ReadPassword's reason, and it becomes the refusal's text.
    if (ReadPassword(login.passwordFd, password, problem)) return std::nullopt;
    // Ctrl-C while the password is typed ends the command like any other run.
    return ResultEvent{device, CancelRequested() ? ExitCode::Cancelled : ExitCode::Usage, problem};
}

std::optional<ResultEvent> RefuseFormatAtLogin(const LoginOptions& login, access::OperatorRole role,
                                               const std::string& device) {
    // The window formats the record at this role's login; a command that asked for
    // something else must not erase it on the way.
    if (login.formatsAtLogin || !access::FormatsAtLogin(role)) return std::nullopt;
    return ResultEvent{device, ExitCode::PermissionDenied,
                       "this login formats the production record (Administrator); only `orvane record format` "
                       "takes it"};
}

CommandLogin LogIn(const LoginOptions& login, const utility::CredentialSource& credentials, const std::string& device,
                   engine::Events& events, const std::function<void(access::OperatorRole)>& granted) {
    std::string password;
    // The password is wiped even on refusal, since part of it may already have been read.
    if (auto refused = ReadLoginPassword(login, device, password)) {
        ui::WipeText(password);
        return {access::kNoOperator, refused};
    }
    const access::LoginResult result = access::LogIn(utility::LoadTrustedCredentialTable(credentials),
                                                     {login.customer, login.staff, password, false});
    // Wiped right after matching, before the outcome is looked at.
    ui::WipeText(password);
    // Checked before anything is told, so a refused format-at-login role leaves no notices.
    if (auto refused = RefuseFormatAtLogin(login, result.role, device)) return {access::kNoOperator, refused};
    // The table's problem is told whether or not the login is granted.
    if (result.tableProblem) events.Tell(*result.tableProblem);
    if (!result.Granted()) {
        events.Tell(result.outcome);
        return {access::kNoOperator, ResultEvent{device, ExitCode::PermissionDenied, result.outcome.text}};
    }
    // granted runs after the table's problem and before the welcome is told.
    granted(result.role);
    events.Tell(result.outcome);
    return {result.role, std::nullopt};
}

}  // namespace orv::cli
