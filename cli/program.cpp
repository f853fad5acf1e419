#include "cli/program.h"

#include <sys/prctl.h>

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

namespace orv::cli {

namespace {

// Every subcommand, in the order the help lists them.
constexpr CommandRegistration kCommands[] = {
    RegisterListCommand,
    RegisterFlashCommands,
    RegisterParamsCommand,
    RegisterRecordCommand,
    RegisterLogCommand,
    RegisterJournalCommand,
    RegisterDoctorCommand,
};

}  // namespace

int RunProgram(int argc, char** argv, const utility::CredentialSource& credentials) {
    // No core image may hold a typed password, as in the windows; this also keeps other
    // processes of the same user from reading the program's memory.
    prctl(PR_SET_DUMPABLE, 0);
    Session session;
    session.credentials = credentials;
    CLI::App app{"orvane: list, flash and service the devices from a script"};
    app.name("orvane");
    app.require_subcommand(1);
    app.set_version_flag("--version", cmdline::VersionText("orvane"));
    app.add_flag("--json", session.json, "one JSON object per line: progress, message, result");
    bool requireJournal = false;
    app.add_flag("--require-journal", requireJournal,
                 "exit with code 7 when an operation could not be written to the station journal");
    app.parse_complete_callback([&session] {
        session.out = std::make_unique<Output>(Output::FormFor(session.json, stdout), stdout);
    });
    for (CommandRegistration add : kCommands) add(app, session);

    InstallCancelHandler();
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {  // --help, --version
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        app.exit(error);
        return static_cast<int>(ExitCode::Usage);
    }
    if (requireJournal && RunJournal().Lost() && session.exit == ExitCode::Success)
        return static_cast<int>(ExitCode::JournalNotWritten);
    return static_cast<int>(session.exit);
}

}  // namespace orv::cli
