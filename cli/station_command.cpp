#include "cli/station_command.h"

#include <pthread.h>

#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "access/job_arming.h"
#include "cli/cancel.h"
#include "cli/login_options.h"
#include "cli/station_sockets.h"
#include "cli/station_unit.h"
#include "cli/utility_link.h"
#include "engine/station/job.h"
#include "engine/station/present_devices.h"
#include "platform/platform.h"
#include "protocol/ini_file.h"
#include "protocol/usb_settings.h"

namespace orv::cli {

namespace {

namespace station = engine::station;
using namespace std::chrono_literals;

// How often the station looks for units plugged in or pulled out.
constexpr auto kSocketPoll = 250ms;

struct StationOptions {
    std::string jobFile;
    LoginOptions login;
    bool once = false;
};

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

// The units of a run: each on its own thread from the moment its socket saw it.
class Station {
public:
    Station(const station::Job& job, StationLogin login, Output& out) : job(job), login(std::move(login)), out(out) {}

    // A unit in each socket that has none; a socket whose unit finished and was pulled
    // out is free again.
    void Look(const SocketView& view) {
        for (const std::string& node : view.unplaced)
            if (told.insert(node).second)
                out.Message(node, MessageIcon::Warning, "no USB socket is known for this device: it is left alone",
                            "");
        const auto& present = view.units;
        std::erase_if(units, [&](const Unit& unit) { return unit.done && !present.contains(unit.socket); });
        for (const auto& [socket, device] : present) {
            if (std::any_of(units.begin(), units.end(), [&](const Unit& unit) { return unit.socket == socket; }))
                continue;
            const std::optional<std::string> slot = job.slots.NameOf(device.portPath);
            Unit& unit = units.emplace_back(socket, StationUnit{slot ? *slot : socket, device});
            unit.thread = std::jthread([this, &unit] {
                const ResultEvent result = RunStationUnit(job, unit.unit, login, out, CancelRequested());
                out.Result(result);
                std::lock_guard lock(mutex);
                code = Combined(code, result.code);
                ++(result.code == ExitCode::Success ? passed : failed);
                unit.done = true;
            });
            // A thread's name holds 15 characters.
            const std::string name = ("orv-unit-" + std::to_string(started++)).substr(0, 15);
            pthread_setname_np(unit.thread.native_handle(), name.c_str());
        }
    }

    // Waits for every unit's end; the summary.
    ResultEvent End() {
        units.clear();  // joins
        std::lock_guard lock(mutex);
        return {"", code, std::to_string(passed) + " units passed, " + std::to_string(failed) + " failed",
                {{"passed", passed}, {"failed", failed}}};
    }

    int Started() const { return started; }

private:
    struct Unit {
        Unit(std::string socket, StationUnit unit) : socket(std::move(socket)), unit(std::move(unit)) {}
        std::string socket;
        StationUnit unit;
        std::atomic<bool> done{false};
        std::jthread thread;  // last: joined before the rest goes
    };

    const station::Job& job;
    const StationLogin login;
    Output& out;
    std::list<Unit> units;  // a unit's thread holds on to it
    std::set<std::string> told;  // nodes without a socket, told once
    int started = 0;
    std::mutex mutex;
    ExitCode code = ExitCode::Success;
    int passed = 0;
    int failed = 0;
};

// The job read and armed with the login; the refusal, before any unit is touched.
std::optional<ResultEvent> Arm(StationOptions& options, const utility::CredentialSource& credentials, Output& out,
                               station::Job& job, StationLogin& login) {
    station::JobReading reading = station::ReadJobFile(options.jobFile);
    if (const auto* refused = std::get_if<station::JobRefusal>(&reading))
        return ResultEvent{"", ExitCode::FileRefused, refused->Text()};
    job = std::move(std::get<station::Job>(reading));
    if (!options.login.staff.empty()) {
        OutputEvents events(out, "");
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
    StationLogin login;
    if (auto refused = Arm(options, session.credentials, out, job, login)) {
        out.Result(*refused);
        session.exit = refused->code;
        return;
    }
    const auto platform = platform::makeSystemPlatform();
    const UsbSettings settings = ReadUsbSettings(IniFile::Load(kSettingsFileName).file);
    Station units(job, login, out);
    for (;;) {
        units.Look(UnitsBySocket(station::ListPresentDevices(*platform, settings)));
        if (options.once || CancelRequested()) break;
        platform->clock().sleep(kSocketPoll);
    }
    ResultEvent summary = units.End();
    if (options.once && units.Started() == 0) summary = {"", ExitCode::NoDevice, "no unit is plugged in"};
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
