/*
 * Defines the flash, erase, default and enter-download subcommands. Each subcommand owns a shared
 * FlashOptions that CLI11 fills from its arguments. Its callback chooses targets from explicit
 * serial ports and from present USB devices that fit the action. It then runs the action on every
 * target and writes each result, plus a combined summary when there are several devices.
 */
#include "cli/flash_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/cancel.h"
#include "cli/device_choice.h"
#include "cli/flash_job.h"
#include "engine/station/device_threads.h"
#include "engine/station/present_devices.h"
#include "link/serial_ports.h"
#include "protocol/device_catalog.h"
#include "protocol/usb_settings.h"
#include "updater/shell/device_watch.h"

namespace orv::cli {

namespace {

namespace station = engine::station;

// Filled by CLI11 during parsing and read once the subcommand's callback runs; baud defaults to
// the download rate.
struct FlashOptions {
    FlashAction action = FlashAction::Download;
    std::string file;
    std::vector<std::string> devices;
    std::vector<std::string> ports;
    std::uint32_t baud = kDownloadBaud;
    bool all = false;
};

// The devices the window would let the operation run on: Download and Erase on a
// device in download mode, Connect and Default where the watch's state table enables
// them; anything else is refused before a frame is sent.
station::DeviceNeed NeedOf(FlashAction action) {
    // Download and Erase leave the switch and share the download-mode need at the end, as does any
    // value outside the four actions.
    switch (action) {
    case FlashAction::Download:
    case FlashAction::Erase: break;
    case FlashAction::EnterDownload:
        return {[](const station::PresentDevice& device) { return updater::OffersConnect(device.kind); },
                "in normal mode"};
    case FlashAction::RestoreDefaults:
        return {[](const station::PresentDevice& device) { return updater::OffersDefault(device.kind); },
                "that offers Default (the Device or a Vesper Deck)"};
    }
    return {[](const station::PresentDevice& device) { return device.InDownloadMode(); }, "in download mode"};
}

// The serial port's device path, for the checks before the run.
std::string PortPath(const std::string& port) {
    // A name the settings file maps, such as COMn, becomes its device path; anything it cannot
    // resolve is checked as given.
    if (auto path = SerialDevicePath(port, IniFile::Load(kSettingsFileName).file)) return *path;
    return port;
}

// The targets of the command line; a result when there is nothing to run.
std::optional<ResultEvent> ChooseTargets(const FlashOptions& options, std::vector<FlashTarget>& targets) {
    // Every target of this run shares the one baud item taken from the --baud value.
    const int baudIndex = BaudItem(options.baud);
    for (const std::string& port : options.ports) {
        const std::string path = PortPath(port);
        // Each port is tested for read and write access before anything runs. A refused permission
        // gives PermissionDenied, and any other failure, such as a missing node, gives NoDevice.
        // The first bad port ends the choice.
        if (::access(path.c_str(), R_OK | W_OK) != 0) {
            const ExitCode code = errno == EACCES || errno == EPERM ? ExitCode::PermissionDenied : ExitCode::NoDevice;
            return ResultEvent{port, code, path + ": " + std::strerror(errno)};
        }
        targets.push_back({"", port, baudIndex});
    }
    // Ports alone need no USB enumeration; with --device as well, the named USB devices are added
    // after the ports.
    if (!options.ports.empty() && options.devices.empty()) return std::nullopt;

    const auto platform = platform::makeSystemPlatform();
    const UsbSettings settings = ReadUsbSettings(IniFile::Load(kSettingsFileName).file);
    const auto present = station::ListPresentDevices(*platform, settings);
    const station::DeviceChoice choice = station::ChooseDevices(present, options.devices, options.all, NeedOf(options.action));
    // A failed choice ends the run before any target runs, even when ports were already accepted.
    if (auto refused = RefusalOf(choice)) return refused;
    for (const station::PresentDevice& device : choice.devices)
        if (std::none_of(targets.begin(), targets.end(), [&](const FlashTarget& t) { return t.node == device.node; }))
            targets.push_back({device.node, "", baudIndex});
    return std::nullopt;
}

void Run(const FlashOptions& options, Session& session) {
    std::vector<FlashTarget> targets;
    if (auto refused = ChooseTargets(options, targets)) {
        session.Out().Result(*refused);
        session.exit = refused->code;
        return;
    }
    // Only Download and Erase pass the firmware path on; the other two actions get no file.
    const bool withFile = options.action == FlashAction::Download || options.action == FlashAction::Erase;
    const std::optional<std::string> file = withFile ? std::optional(options.file) : std::nullopt;
    Output& out = session.Out();
    // Each target's result callback writes that device's result as soon as it finishes, ahead of
    // the summary.
    const std::vector<ResultEvent> results = station::RunOnEach<FlashTarget, ResultEvent>(
        targets,
        [&](const FlashTarget& target) { return RunFlashAction(options.action, target, file, out, CancelRequested()); },
        [&](const FlashTarget&, const ResultEvent& result) { out.Result(result); });
    // With one target, its code is the run's code and no summary follows.
    session.exit = results.front().code;
    if (results.size() == 1) return;
    // Several devices: a summary after the devices' own results.
    ExitCode code = ExitCode::Success;
    nlohmann::json devices = nlohmann::json::object();
    int succeeded = 0;
    // Folds every device's code with Combined and counts successes. For example, Success, Failed
    // and Success give Failed and "2 of 3 devices succeeded", and the devices object maps each
    // name to its outcome word.
    for (const ResultEvent& result : results) {
        code = Combined(code, result.code);
        devices[result.device] = OutcomeName(result.code);
        if (result.code == ExitCode::Success) ++succeeded;
    }
    out.Result({"", code,
                std::to_string(succeeded) + " of " + std::to_string(targets.size()) + " devices succeeded",
                {{"devices", devices}}});
    session.exit = code;
}

void AddOperation(CLI::App& app, Session& session, const char* name, const char* description, FlashAction action) {
    // Shared so the options outlive this function: CLI11 writes into its fields and the callback
    // holds the same pointer.
    auto options = std::make_shared<FlashOptions>();
    options->action = action;
    CLI::App* command = app.add_subcommand(name, description);
    const bool transfer = action == FlashAction::Download || action == FlashAction::Erase;
    if (transfer)
        command->add_option("FILE", options->file, "firmware file (.rom or .orom)")->required();
    command->add_option("--device", options->devices, "a device's node or instance identifier (repeatable)");
    if (transfer) {
        command->add_option("--port", options->ports, "serial port: COM1 ... COM16 or a device path (repeatable)")
            ->check([](const std::string& port) -> std::string {
                // A path starting with a slash is accepted as it stands; any other name must be
                // one SerialDevicePath resolves with no settings loaded.
                if (port.starts_with('/') || SerialDevicePath(port, IniFile::Parse(""))) return {};
                return "a port is COM1 ... COM16 or a device path";
            });
        command->add_option("--baud", options->baud, "serial baud rate")
            ->check(CLI::IsMember(kBaudRates))
            ->capture_default_str();
        // --all cannot be combined with named devices or ports, and only the transfer commands
        // offer it.
        command->add_flag("--all", options->all, "every device in download mode present at the start")
            ->excludes("--device")
            ->excludes("--port");
    }
    command->callback([options, &session] { Run(*options, session); });
}

}  // namespace

void RegisterFlashCommands(CLI::App& app, Session& session) {
    AddOperation(app, session, "flash", "write a firmware file into devices in download mode (Download)",
                 FlashAction::Download);
    AddOperation(app, session, "erase", "erase the size of a firmware file in devices in download mode (Erase)",
                 FlashAction::Erase);
    AddOperation(app, session, "default", "restore a device's factory settings (Default)",
                 FlashAction::RestoreDefaults);
    AddOperation(app, session, "enter-download", "restart a device in download mode (Connect)",
                 FlashAction::EnterDownload);
}

}  // namespace orv::cli
