#include "cli/program.h"

#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/cancel.h"
#include "cli/capture_command.h"
#include "cli/command.h"
#include "cli/dashboard_command.h"
#include "cli/doctor_command.h"
#include "cli/flash_commands.h"
#include "cli/journal_command.h"
#include "cli/list_command.h"
#include "cli/log_command.h"
#include "cli/params_command.h"
#include "cli/record_command.h"
#include "cli/station_command.h"
#include "cli/station_journal.h"
#include "cmdline/version.h"
#include "platform/platform.h"

namespace orv::cli {

namespace {

// Every subcommand, in the order the help lists them.
constexpr CommandRegistration kCommands[] = {
    RegisterListCommand,
    RegisterFlashCommands,
    RegisterStationCommand,
    RegisterParamsCommand,
    RegisterRecordCommand,
    RegisterCaptureCommand,
    RegisterLogCommand,
    RegisterJournalCommand,
    RegisterDashboardCommand,
    RegisterDoctorCommand,
};

// A line the parser refused still says whether it asked for JSON: the usage error is
// told in the form asked for.
bool AsksForJson(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") return false;
        if (arg == "--json") return true;
    }
    return false;
}

// A --record file that could not be made: the run stops before any device is touched.
class RecordingRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    // The program's options anywhere on the line: a subcommand hands those it does not
    // know to the program (the subcommands inherit this).
    app.fallthrough();
    app.set_version_flag("--version", cmdline::VersionText("orvane"));
    app.add_flag("--json", session.json, "one JSON object per line: progress, message, result");
    bool requireJournal = false;
    app.add_flag("--require-journal", requireJournal,
                 "exit with code 7 when an operation could not be written to the station journal");
    std::string recordPath;
    app.add_option("--record", recordPath,
                   "record every exchange with the devices into FILE, a new file (docs/recording.md)")
        ->type_name("FILE");
    app.parse_complete_callback([&session, &recordPath] {
        session.out = std::make_unique<Output>(Output::FormFor(session.json, stdout), stdout);
        if (recordPath.empty()) return;
        if (const auto refusal = platform::RecordSystemTo(recordPath)) throw RecordingRefused(*refusal);
    });
    for (CommandRegistration add : kCommands) add(app, session);

    InstallCancelHandler();
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& done) {  // --help, --version
        return app.exit(done);
    } catch (const CLI::ParseError& error) {
        Output out(Output::FormFor(AsksForJson(argc, argv), stdout), stdout);
        out.Result({"", ExitCode::Usage, std::string(error.what()) + " (orvane --help tells the usage)"});
        return static_cast<int>(ExitCode::Usage);
    } catch (const RecordingRefused& refused) {
        session.Out().Result({"", ExitCode::FileRefused, refused.what()});
        return static_cast<int>(ExitCode::FileRefused);
    }
    ExitCode code = session.exit;
    std::string text;
    if (requireJournal && RunJournal().Lost() && code == ExitCode::Success) {
        code = ExitCode::JournalNotWritten;
        text = "an operation's entry could not be written to the station journal: " + RunJournal().Problem();
    }
    // The last line is the run's result, and says the code the run exits with.
    if (session.resultLine && session.Out().LastResult() != code) session.Out().Result({"", code, text});
    return static_cast<int>(code);
}

}  // namespace orv::cli
