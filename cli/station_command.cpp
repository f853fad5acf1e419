/*
 * Registers `station`, which runs a station job on the units plugged in. Arm reads the job file,
 * logs in when --staff is given and checks that the job may be armed with that role, all before
 * any device is opened. Run then builds a StationRun with the job, the login and the USB settings.
 * It repeatedly lists the present devices and hands them, grouped by socket, to StationRun.Look,
 * until --once or a cancel request. End gives the pass and fail counts, which make up the final
 * result line and the session's exit code.
 */
#include "cli/station_command.h"

#include <memory>

#include "access/job_arming.h"
#include "cli/cancel.h"
#include "cli/login_options.h"
#include "cli/station_journal.h"
#include "cli/station_lines.h"
#include "cli/utility_link.h"
#include "engine/station/job.h"
#include "engine/station/present_devices.h"
#include "platform/platform.h"
#include "protocol/ini_file.h"
#include "protocol/usb_settings.h"
#include "station/station_run.h"

namespace orv::cli {

namespace {

namespace station = engine::station;

struct StationOptions {
    std::string jobFile;
    LoginOptions login;
    bool once = false;
};

// Login problems map to PermissionDenied and firmware problems to FileRefused; None maps to
// Success.
ExitCode CodeOf(station::ArmingProblem problem) {
    switch (problem) {
    case station::ArmingProblem::None: break;
    case station::ArmingProblem::NotLoggedIn:
    case station::ArmingProblem::RoleLacks: return ExitCode::PermissionDenied;
    case station::ArmingProblem::FirmwareUnreadable:
    case station::ArmingProblem::FirmwareDiffers: return ExitCode::FileRefused;
    }
    return ExitCode::Success;
}

// The job read and armed with the login; the refusal, before any unit is touched.
std::optional<ResultEvent> Arm(StationOptions& options, const utility::CredentialSource& credentials, Output& out,
                               station::Job& job, orv::station::StationLogin& login) {
    station::JobReading reading = station::ReadJobFile(options.jobFile);
    // An unreadable or refused job file ends the command as FileRefused with the refusal's text.
    if (const auto* refused = std::get_if<station::JobRefusal>(&reading))
        return ResultEvent{"", ExitCode::FileRefused, refused->Text()};
    job = std::move(std::get<station::Job>(reading));
    // Without --staff, login keeps its default role, and CheckJobForArming decides whether that
    // role may arm the job.
    if (!options.login.staff.empty()) {
        OutputEvents events(out, "");
        // The callback does nothing: the station needs only the granted role, and no device is
        // connected yet.
        const CommandLogin logged = LogIn(options.login, credentials, "", events, [](access::OperatorRole) {});
        if (logged.refused) return logged.refused;
        login = {options.login.staff, logged.role};
    }
    const station::JobArming arming = access::CheckJobForArming(job, login.role);
    if (!arming.Armed()) return ResultEvent{"", CodeOf(arming.problem), arming.refusal.Text()};
    return std::nullopt;
}

void Run(StationOptions& options, Session& session) {
    Output& out = session.Out();
    station::Job job;
    orv::station::StationLogin login;
    if (auto refused = Arm(options, session.credentials, out, job, login)) {
        out.Result(*refused);
        session.exit = refused->code;
        return;
    }
    const auto platform = platform::makeSystemPlatform();
    const UsbSettings settings = ReadUsbSettings(IniFile::Load(kSettingsFileName).file);
    StationLines lines(job, out);
    // Each call of the factory makes a new system platform, separate from the one used for
    // listing.
    orv::station::StationRun units({job, login, CommandLineStation(), settings, [] { return platform::makeSystemPlatform(); }}, lines,
                                   CancelRequested());
    for (;;) {
        // Every pass lists the devices again, so units plugged in or removed between passes are
        // seen by Look.
        units.Look(orv::station::UnitsBySocket(station::ListPresentDevices(*platform, settings)));
        // With --once only a single pass is made; otherwise the loop sleeps kSocketPoll between
        // passes until a cancel is requested.
        if (options.once || CancelRequested()) break;
        platform->clock().sleep(orv::station::kSocketPoll);
    }
    const orv::station::StationCounts counts = units.End();
    ResultEvent summary{"", lines.Code(),
                        std::to_string(counts.passed) + " units passed, " + std::to_string(counts.failed) + " failed",
                        {{"passed", counts.passed}, {"failed", counts.failed}}};
    // With --once and no unit started, the pass and fail summary is replaced by a NoDevice result.
    if (options.once && counts.started == 0) summary = {"", ExitCode::NoDevice, "no unit is plugged in"};
    out.Result(summary);
    session.exit = summary.code;
}

}  // namespace

void RegisterStationCommand(CLI::App& app, Session& session) {
    auto options = std::make_shared<StationOptions>();
    CLI::App* command = app.add_subcommand(
        "station", "run a station job on every unit plugged in, each on its own thread, until Ctrl-C");
    command->add_option("JOB", options->jobFile, "the station job file (*.orvjob)")->required();
    AddLoginOptions(*command, options->login);
    command->add_flag("--once", options->once, "run the units present at the start, wait for them and end");
    command->callback([options, &session] { Run(*options, session); });
}

}  // namespace orv::cli
