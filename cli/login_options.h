// The login row of the command line and the login it runs. The password is never an
// argument: it comes from the file descriptor, or from the terminal without echo.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "access/credential_source.h"
#include "access/roles.h"
#include "cli/command.h"
#include "engine/events.h"

namespace orv::cli {

struct LoginOptions {
    std::string staff;     // empty: no login
    std::string customer;
    int passwordFd = -1;   // -1: the terminal
    // A login whose role formats the production record (Administrator) is refused
    // unless the command is that format.
    bool formatsAtLogin = false;
};

// Adds --staff, --customer and --password-fd to a subcommand.
void AddLoginOptions(CLI::App& command, LoginOptions& login);

// Reads the login's password into password; the refusal when there is none (Ctrl-C
// while it is typed: Cancelled). The caller wipes password.
std::optional<ResultEvent> ReadLoginPassword(const LoginOptions& login, const std::string& device,
                                             std::string& password);

// The refusal of a login whose role formats the record at login, for a command that is
// not that format; nullopt when the role may go on.
std::optional<ResultEvent> RefuseFormatAtLogin(const LoginOptions& login, access::OperatorRole role,
                                               const std::string& device);

struct CommandLogin {
    access::OperatorRole role = access::kNoOperator;
    std::optional<ResultEvent> refused;  // the command ends with it
};

// The window's login for a command on device: the password read, the table of
// credentials loaded and matched once, and the login's notices told through events in
// the window's order. granted runs between the table's problem and the welcome, where
// the window formats the record at the Administrator's login. Refused without a
// password, for a role RefuseFormatAtLogin refuses (nothing told), and when the login
// fails (PermissionDenied with its text).
CommandLogin LogIn(const LoginOptions& login, const utility::CredentialSource& credentials, const std::string& device,
                   engine::Events& events, const std::function<void(access::OperatorRole)>& granted);

}  // namespace orv::cli
