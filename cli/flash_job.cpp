/*
 * Runs one Flashwick operation on one device from start to finish and turns it into a result
 * event. RunFlashAction builds a private platform narrowed to the target's node, takes a device
 * census and loads the firmware for transfers. It then runs the chosen operation, with
 * OutputEvents relaying notices and progress to the output, and records a journal entry. The
 * result's text is the operation's last notice, replaced by a package count when the run was
 * cancelled.
 */
#include "cli/flash_job.h"

#include "cli/station_journal.h"
#include "engine/flash/flash_operations.h"
#include "engine/message_events.h"
#include "engine/station/one_node_platform.h"
#include "journal/operation_journal.h"
#include "link/device_check.h"
#include "link/serial_ports.h"
#include "platform/platform.h"
#include "updater/shell/operation_facts.h"
#include "updater/shell/updater_state.h"
#include "protocol/usb_settings.h"

namespace orv::cli {

namespace {

using engine::Notice;
using engine::flash::FlashOperations;

// Any face outside the four listed shows with no icon.
MessageIcon IconOf(Notice::Face face) {
    switch (face) {
    case Notice::Face::Plain: return MessageIcon::None;
    case Notice::Face::Information: return MessageIcon::Information;
    case Notice::Face::Warning: return MessageIcon::Warning;
    case Notice::Face::Error: return MessageIcon::Error;
    }
    return MessageIcon::None;
}

// An operation's notices become message lines, its progress the bar or JSON progress.
class OutputEvents : public engine::flash::FlashEvents {
public:
    OutputEvents(Output& out, std::string device) : out(out), device(std::move(device)) {}
    void Tell(const Notice& notice) override { out.Message(device, IconOf(notice.face), notice.text, notice.caption); }
    void Progress(int done, int total) override {
        // Position 0 comes when a window hides its bar after a transfer: nothing to say.
        if (total > 0 && done > 0) out.Progress(device, done, total);
    }
    // Every question an operation asks is answered no, as there is no operator to reply.
    bool Ask(const std::string&, const std::string&) override { return false; }

private:
    Output& out;
    std::string device;
};


const char* OperationName(FlashAction action) {
    switch (action) {
    case FlashAction::Download: return journal::operation::Download;
    case FlashAction::Erase: return journal::operation::Erase;
    case FlashAction::EnterDownload: return journal::operation::EnterDownload;
    case FlashAction::RestoreDefaults: return journal::operation::Default;
    }
    // Any action outside the four listed is journaled as a download.
    return journal::operation::Download;
}

// The port's device path: a "COMn" through the settings file, a path as given.
engine::flash::SerialChoice SerialOf(const FlashTarget& target) {
    // The settings file is read on each call; a port it cannot resolve is used as its own path.
    const IniFile settings = IniFile::Load(kSettingsFileName).file;
    return {target.port, SerialDevicePath(target.port, settings).value_or(target.port), target.baudIndex};
}

}  // namespace

ResultEvent RunFlashAction(FlashAction action, const FlashTarget& target, const std::optional<std::string>& file,
                           Output& out, const std::atomic<bool>& cancel) {
    const std::string& name = target.Name();
    // Each device has a platform of its own: no link, census or connection is shared
    // between the threads of a run.
    const auto all = platform::makeSystemPlatform();
    // Narrowed to the target's node so the finder and census below see this device alone.
    engine::station::OneNodePlatform one(*all, target.node);
    HidLink link(one.hid(), LinkFlavor::Updater);
    HidFinder finder(one.hid(), link);
    const UsbSettings settings = ReadUsbSettings(IniFile::Load(kSettingsFileName).file);
    const DeviceCensus census = TakeCensus(finder, settings);
    RomImage rom;
    rom.image.fill(0xFF);
    engine::flash::FlashDevice device{link, finder, census, rom};
    OutputEvents events(out, name);
    // Boxes of the serial receive thread go out as message lines like the others.
    engine::MessageEvents fromReceiveThread(events);
    ConditionReplyWaiter waiter;
    const auto ports = platform::makeSystemSerialPorts();
    FlashOperations operations(one, *ports, fromReceiveThread, waiter);
    operations.ClearTransferState();

    engine::flash::FlashRequest request;
    if (!target.port.empty()) request.serial = SerialOf(target);
    // Only a pointer is stored, so the caller's flag must stay alive until this function returns.
    request.cancel = &cancel;
    const journal::DeviceFacts facts =
        updater::OperationDevice(request, one.instances(), census, finder.GetActiveIdentity().vendorId);
    const journal::StationHooks station = CommandLineStation();
    journal::OperationJournal journal(station.journal, station.station,
                                      [&clock = one.clock()] { return clock.now(); });
    journal.SetNotice([&](const std::string& text) {
        out.Message(name, MessageIcon::Warning, text, journal::kJournalNoticeCaption);
    });
    // Taken before the firmware loads, so the entry's start covers the load as well as the
    // operation.
    const auto started = journal.Now();

    engine::Result result;
    const bool transfer = action == FlashAction::Download || action == FlashAction::Erase;
    if (transfer) {
        request.firmwarePath = file.value_or("");
        request.firmwareChosen = true;
        // The file is chosen first, as in the window; Download loads it again.
        result = engine::flash::LoadFirmware(rom, request.firmwarePath, events);
    }
    // A failed load skips the operation. The result then holds the load's failure, and that
    // failure is what gets journaled and reported.
    if (!transfer || result.Succeeded()) {
        switch (action) {
        case FlashAction::Download: result = operations.Download(request, device, events); break;
        case FlashAction::Erase: result = operations.Erase(request, device, events); break;
        case FlashAction::EnterDownload: result = operations.EnterDownload(request, device, events); break;
        case FlashAction::RestoreDefaults: result = operations.RestoreDefaults(request, device, events); break;
        }
    }
    // The window keeps a COM port open until the operator leaves COM mode.
    operations.StopSerialLink();
    const std::optional<journal::FirmwareFacts> firmware =
        transfer ? updater::FirmwareFactsOf(rom, request.firmwarePath) : std::nullopt;
    journal.Record(journal::EntryOf(result, OperationName(action), facts, firmware), started);

    // The result text is the last notice the operation gave, or empty when it gave none.
    ResultEvent event{name, CodeOf(result.verdict), result.told.empty() ? "" : result.told.back().text};
    const TransferPlan plan = operations.Plan() ? *operations.Plan() : TransferPlan{};
    // For example, a run cancelled after 12 packets of a 40-package plan reads "cancelled after
    // package 12 of 40". Without a plan, the default TransferPlan's total is used.
    if (result.verdict == engine::Verdict::Cancelled)
        event.text = "cancelled after package " + std::to_string(operations.PacketsSent()) + " of " +
                     std::to_string(plan.totalPackages);
    // Only Download and Erase carry package counts and the protocol version in the event's data.
    if (transfer)
        event.data = {{"packages", operations.PacketsSent()}, {"total_packages", plan.totalPackages},
                      {"protocol_version", result.protocolVersion}};
    return event;
}

}  // namespace orv::cli
