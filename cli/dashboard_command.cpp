/*
 * Runs the dashboard subcommand. Serve checks the listen address and settings, opens the journal
 * source and wires a DashboardApi into a DashboardServer. It then blocks, polling the cancel flag
 * until Ctrl-C, and stops the server. Every failure goes through Fail, which sets the exit code
 * and prints the result line.
 */
#include "cli/dashboard_command.h"

#include <chrono>
#include <memory>
#include <thread>

#include "cli/cancel.h"
#include "journal/dashboard/dashboard_source.h"
#include "web/dashboard_api.h"
#include "web/dashboard_server.h"

namespace orv::cli {

namespace {

namespace dash = journal::dashboard;

// How often the command looks for Ctrl-C while the server answers on its threads.
constexpr std::chrono::milliseconds kCancelPoll{100};

struct DashboardOptions {
    std::string listen;  // empty: the settings' listen, else web::kDefaultListen
    std::string settings = dash::kDashboardSettingsFile;
};

void Fail(Session& session, ExitCode code, const std::string& text) {
    session.exit = code;
    session.Out().Result({"", code, text});
}

void Serve(const DashboardOptions& options, Session& session) {
    std::string problem;
    // A bad --listen is checked before the settings are read and reported as a usage error. A bad
    // listen in the settings is reported as a failure that names the settings file.
    if (!options.listen.empty() && !web::ParseListenAddress(options.listen, problem))
        return Fail(session, ExitCode::Usage, problem);
    const auto settings = dash::ReadDashboardSettings(options.settings, problem);
    if (!settings) return Fail(session, ExitCode::Failed, problem);
    // The precedence is flag, then settings, then default: with no flag and an empty listen in the
    // settings, kDefaultListen is used.
    const std::string listenText =
        !options.listen.empty() ? options.listen : !settings->listen.empty() ? settings->listen : web::kDefaultListen;
    const auto listen = web::ParseListenAddress(listenText, problem);
    if (!listen) return Fail(session, ExitCode::Failed, options.settings + ": listen: " + problem);
    const web::ServerOptions serverOptions{*listen, settings->token};
    // Refused before the journal is opened: nothing is read for a server that may not run.
    if (const auto refusal = web::AccessProblem(serverOptions)) return Fail(session, ExitCode::Failed, *refusal);
    auto opened = dash::OpenDashboardSource(*settings);
    if (const auto* failure = std::get_if<dash::Failure>(&opened))
        return Fail(session, ExitCode::Failed,
                    "the journal could not be read (" + std::string(dash::FailureKindText(failure->kind)) +
                        "): " + failure->message);
    // source, api and server are locals destroyed in reverse order, so the server, whose handler
    // references api, is stopped and gone before api and source.
    const std::unique_ptr<dash::DashboardSource> source = std::move(std::get<0>(opened));
    web::DashboardApi api(*source, settings->shifts, web::SystemNow);
    web::DashboardServer server(serverOptions,
                                [&api](std::string_view name, const web::QueryParams& params) {
                                    return api.Answer(name, params);
                                });
    if (const auto refusal = server.Start()) return Fail(session, ExitCode::Failed, *refusal);
    web::ListenAddress bound = *listen;
    // bound keeps the parsed host but takes the port the server reports, and the message shows
    // that port.
    bound.port = server.Port();
    session.Out().Message("", MessageIcon::Information,
                          "the dashboard is at http://" + bound.Authority() + "/ (Ctrl-C stops it)", "");
    while (!CancelRequested().load()) std::this_thread::sleep_for(kCancelPoll);
    server.Stop();
    session.Out().Result({"", ExitCode::Success, "the dashboard stopped"});
}

}  // namespace

void RegisterDashboardCommand(CLI::App& app, Session& session) {
    // options is shared with the callback, which outlives this function; session is captured by
    // reference and must outlive the app's run.
    auto options = std::make_shared<DashboardOptions>();
    CLI::App* command = app.add_subcommand(
        "dashboard", "serve the line's journal as a web page and a read-only JSON API (docs/dashboard.md)");
    command->add_option("--listen", options->listen,
                        std::string("ADDRESS:PORT to listen on (default: the settings' listen, else ") +
                            web::kDefaultListen + "); off the loopback address the settings need a token")
        ->type_name("ADDR:PORT");
    command->add_option("--settings", options->settings, "the dashboard's settings file (its journal, shifts, token)")
        ->type_name("FILE")
        ->capture_default_str();
    command->callback([options, &session] { Serve(*options, session); });
}

}  // namespace orv::cli
