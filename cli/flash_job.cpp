#include "cli/flash_job.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli/event_updater_view.h"
#include "engine/station/one_node_platform.h"
#include "cli/station_journal.h"
#include "platform/platform.h"
#include "link/serial_ports.h"
#include "updater/operations/flashwick_operations.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/updater_dialog.h"

namespace orv::cli {

namespace {

using updater::OperationOutcome;

// Boxes of the serial receive thread go out as events like the others.
class EventMessages : public MessageSink {
public:
    EventMessages(Output& out, std::string device) : out(out), device(std::move(device)) {}
    void Show(const RomMessage& message) override {
        out.Message(device, static_cast<cli::MessageIcon>(message.icon), message.text, message.caption);
    }

private:
    Output& out;
    std::string device;
};
static_assert(static_cast<int>(orv::MessageIcon::Error) == static_cast<int>(cli::MessageIcon::Error));

// A device path given as the port: a settings file of its own names it for COM1.
class PortSettings {
public:
    explicit PortSettings(const std::string& port) {
        if (SerialDevicePath(port, IniFile::Parse("")) || port.empty()) {
            path = kSettingsFileName;
            portName = port;
            return;
        }
        char folder[] = "/tmp/orvane-port-XXXXXX";
        if (!::mkdtemp(folder)) return;
        own = folder;
        path = own + "/" + kSettingsFileName;
        std::ofstream(path) << "[" << kComPortsSection << "]\nCOM1=" << port << "\n";
        portName = "COM1";
    }
    ~PortSettings() {
        if (!own.empty()) std::filesystem::remove_all(own);
    }
    std::string path;
    std::string portName;

private:
    std::string own;
};

ExitCode CodeOf(OperationOutcome outcome) {
    switch (outcome) {
    case OperationOutcome::Succeeded: return ExitCode::Success;
    case OperationOutcome::NoDevice: return ExitCode::NoDevice;
    case OperationOutcome::FileRefused: return ExitCode::FileRefused;
    case OperationOutcome::Cancelled: return ExitCode::Cancelled;
    case OperationOutcome::None:
    case OperationOutcome::Failed: break;
    }
    return ExitCode::Failed;
}

int ButtonOf(FlashAction action) {
    switch (action) {
    case FlashAction::Download: return updater::id::Download;
    case FlashAction::Erase: return updater::id::Erase;
    case FlashAction::EnterDownload: return updater::id::Connect;
    case FlashAction::RestoreDefaults: return updater::id::Default;
    }
    return updater::id::Download;
}

}  // namespace

ResultEvent RunFlashAction(FlashAction action, const FlashTarget& target, const std::optional<std::string>& file,
                           Output& out, const std::atomic<bool>& cancel) {
    const std::string& name = target.Name();
    const PortSettings settings(target.port);
    if (settings.path.empty()) return {name, ExitCode::Failed, "no folder for the port's settings"};

    // Each device has a platform of its own: no link, census or connection is shared
    // between the threads of a run.
    const auto all = platform::makeSystemPlatform();
    engine::station::OneNodePlatform one(*all, target.node);
    EventUpdaterView view(out, name, file);
    EventMessages fromReceiveThread(out, name);
    ConditionReplyWaiter waiter;
    const auto ports = platform::makeSystemSerialPorts();
    updater::FlashwickOperations operations(one, *ports, view, fromReceiveThread, waiter, settings.path);
    operations.SetCancelRequest(&cancel);
    updater::CUSB_DOZ_ARDlg dialog(view, one, operations, settings.path, CommandLineStation());

    dialog.OnInitDialog();
    if (!target.port.empty()) {
        view.SetComboSelection(updater::id::Port, std::atoi(settings.portName.c_str() + 3));
        dialog.OnSelectionChanged(updater::id::Port);
        view.SetComboSelection(updater::id::Baudrate, target.baudIndex);
    }
    if (file) {
        dialog.OnClicked(updater::id::Browse);
        if (dialog.State().romReady != 1) return {name, ExitCode::FileRefused, view.LastText()};
    }
    dialog.OnClicked(ButtonOf(action));
    // The window keeps a COM port open until the operator leaves COM mode.
    operations.StopSerialLink();

    ResultEvent result{name, CodeOf(operations.LastOutcome()), view.LastText()};
    if (result.code == ExitCode::Cancelled) {
        const TransferPlan* plan = operations.Plan();
        result.text = "cancelled after package " + std::to_string(operations.PacketsSent()) + " of " +
                      std::to_string(plan ? plan->totalPackages : 0);
    }
    if (const TransferPlan* plan = operations.Plan(); plan && (action == FlashAction::Download || action == FlashAction::Erase))
        result.data = {{"packages", operations.PacketsSent()}, {"total_packages", plan->totalPackages},
                       {"protocol_version", operations.ProtocolVersion()}};
    return result;
}

}  // namespace orv::cli
