#include "cli/flash_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/cancel.h"
#include "cli/device_runs.h"
#include "cli/present_devices.h"
#include "link/serial_ports.h"
#include "updater/shell/usb_settings.h"

namespace orv::cli {

namespace {

// The Baudrate combo's rates, by item.
const std::vector<std::uint32_t> kBaudRates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

struct FlashOptions {
    FlashAction action = FlashAction::Download;
    std::string file;
    std::vector<std::string> devices;
    std::vector<std::string> ports;
    std::uint32_t baud = 115200;
    bool all = false;
};

// The serial port's device path, for the checks before the run.
std::string PortPath(const std::string& port) {
    if (auto path = SerialDevicePath(port, IniFile::Load(kSettingsFileName).file)) return *path;
    return port;
}

// The targets of the command line; a result when there is nothing to run.
std::optional<ResultEvent> ChooseTargets(const FlashOptions& options, Session& session,
                                         std::vector<FlashTarget>& targets) {
    const int baudIndex = static_cast<int>(
        std::find(kBaudRates.begin(), kBaudRates.end(), options.baud) - kBaudRates.begin());
    for (const std::string& port : options.ports) {
        const std::string path = PortPath(port);
        if (::access(path.c_str(), R_OK | W_OK) != 0) {
            const ExitCode code = errno == EACCES || errno == EPERM ? ExitCode::PermissionDenied : ExitCode::NoDevice;
            return ResultEvent{port, code, path + ": " + std::strerror(errno)};
        }
        targets.push_back({"", port, baudIndex});
    }
    if (!options.ports.empty() && options.devices.empty()) return std::nullopt;

    const auto platform = platform::makeSystemPlatform();
    const updater::UsbSettings settings = updater::ReadUsbSettings(IniFile::Load(kSettingsFileName).file);
    const auto present = ListPresentDevices(*platform, settings, session.Out());
    const bool downloadMode = options.action == FlashAction::Download || options.action == FlashAction::Erase;
    const DeviceChoice choice = ChooseDevices(present, options.devices, options.all, downloadMode);
    if (choice.code != ExitCode::Success) return ResultEvent{"", choice.code, choice.text};
    for (const PresentDevice& device : choice.devices)
        if (std::none_of(targets.begin(), targets.end(), [&](const FlashTarget& t) { return t.node == device.node; }))
            targets.push_back({device.node, "", baudIndex});
    return std::nullopt;
}

void Run(const FlashOptions& options, Session& session) {
    std::vector<FlashTarget> targets;
    if (auto refused = ChooseTargets(options, session, targets)) {
        session.Out().Result(*refused);
        session.exit = refused->code;
        return;
    }
    const bool withFile = options.action == FlashAction::Download || options.action == FlashAction::Erase;
    const std::optional<std::string> file = withFile ? std::optional(options.file) : std::nullopt;
    session.exit = RunOnEach(
        targets,
        [&](const FlashTarget& target) {
            return RunFlashAction(options.action, target, file, session.Out(), CancelRequested());
        },
        session.Out());
}

void AddOperation(CLI::App& app, Session& session, const char* name, const char* description, FlashAction action) {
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
                if (port.starts_with('/') || SerialDevicePath(port, IniFile::Parse(""))) return {};
                return "a port is COM1 ... COM16 or a device path";
            });
        command->add_option("--baud", options->baud, "serial baud rate")
            ->check(CLI::IsMember(kBaudRates))
            ->capture_default_str();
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
