// orvane: the production line's command line over Flashwick's and Orvane Utility's
// dialog logic and device link.
#include <cstdio>

#include "cli/cancel.h"
#include "cli/command.h"
#include "cli/doctor_command.h"
#include "cli/flash_commands.h"
#include "cli/journal_command.h"
#include "cli/list_command.h"
#include "cli/log_command.h"
#include "cli/params_command.h"
#include "cli/record_command.h"
#include "cli/station_journal.h"
#include "cmdline/version.h"

namespace {

using orv::cli::CommandRegistration;

// Every subcommand, in the order the help lists them.
constexpr CommandRegistration kCommands[] = {
    orv::cli::RegisterListCommand,
    orv::cli::RegisterFlashCommands,
    orv::cli::RegisterParamsCommand,
    orv::cli::RegisterRecordCommand,
    orv::cli::RegisterLogCommand,
    orv::cli::RegisterJournalCommand,
    orv::cli::RegisterDoctorCommand,
};

}  // namespace

int main(int argc, char** argv) {
    using orv::cli::ExitCode;
    // Holds --json, the output and the exit code that the subcommands' callbacks set.
    orv::cli::Session session;
    CLI::App app{"orvane: list, flash and service the devices from a script"};
    app.name("orvane");
    app.require_subcommand(1);
    app.set_version_flag("--version", orv::cmdline::VersionText("orvane"));
    app.add_flag("--json", session.json, "one JSON object per line: progress, message, result");
    bool requireJournal = false;
    app.add_flag("--require-journal", requireJournal,
                 "exit with code 7 when an operation could not be written to the station journal");
    // The output is made once parsing is complete, when --json is known.
    app.parse_complete_callback([&session] {
        session.out = std::make_unique<orv::cli::Output>(orv::cli::Output::FormFor(session.json, stdout), stdout);
    });
    // Each registration adds its subcommand and callbacks to app in kCommands' order.
    for (CommandRegistration add : kCommands) add(app, session);

    // Installed before parsing, because the subcommands' callbacks run inside parse.
    orv::cli::InstallCancelHandler();
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {  // --help, --version
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        // CLI11 prints the parse error, but the program exits with its own Usage code.
        return static_cast<int>(ExitCode::Usage);
    }
    // A lost journal write turns only a successful run into JournalNotWritten, and only with
    // --require-journal; a failed run keeps its own code.
    if (requireJournal && orv::cli::StationJournal().Lost() && session.exit == ExitCode::Success)
        return static_cast<int>(ExitCode::JournalNotWritten);
    return static_cast<int>(session.exit);
}
