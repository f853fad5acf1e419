/*
 * Drives the four device operations as step machines over one DownloadLink. RunDownload and
 * RunErase share RunTransfer, which loops through ENTER, READY, START, one DATA pass per package,
 * and STOP. Each step sends one command and compares the reply with the expected answer, then
 * either advances the member step or ends the loop through Fail. READY reads the protocol version
 * and application range from the device's reply and builds the page plan that DATA walks with
 * pageIndex and packageIndex. EnterDownloadMode and RestoreDefaults are short exchanges that first
 * take again the device the census names, and every path leaves an OperationOutcome for
 * LastOutcome.
 */
#include "updater/operations/flashwick_operations.h"

#include "protocol/load_rom.h"
#include "protocol/match_device.h"
#include "protocol/fallback_report.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/show_rom_message.h"

namespace orv::updater {

namespace {

using namespace std::chrono_literals;

// Values of the member step. RunTransfer dispatches on 0 through 4 and leaves its loop on 5 or
// 255; any other value falls to the empty default branch.
constexpr std::uint8_t kStepEnter = 0;
constexpr std::uint8_t kStepReady = 1;
constexpr std::uint8_t kStepStart = 2;
constexpr std::uint8_t kStepData = 3;
constexpr std::uint8_t kStepStop = 4;
constexpr std::uint8_t kStepDone = 5;
constexpr std::uint8_t kStepFailed = 255;

// Fixed layout of protocol 0x0200 devices.
constexpr std::uint32_t k0200PageLength = 1024;
// Address range written for a 0x0200 device. k0200End minus k0200Start is 0x1C800, which equals
// k0200Largest, the largest image CheckSize accepts for this protocol.
constexpr std::uint32_t k0200Start = 0x08003000;
constexpr std::uint32_t k0200End = 0x0801F800;
constexpr std::uint32_t k0200Largest = 0x1C800;

// Settings bytes that Connect with Options sets before it restarts the Device.
constexpr std::size_t kOptionsByteA = 30;
constexpr std::size_t kOptionsByteB = 31;

// kFallbackTimeout bounds the WriteReport of the fallback frame. kRestartWait is the sleep after
// sending enter to a device that restarts without answering.
constexpr auto kFallbackTimeout = 100ms;
constexpr auto kRestartWait = 1000ms;

// When the single device in the census has this vendor, it is taken with FindVendorPage rather
// than FindByVendor.
constexpr std::uint16_t kVesperVendor = 0x05AC;

const char* const kNotLoaded = "ROM file is not load!!!";
const char* const kNotFound = "Not found Device!!!";
const char* const kNotReady = "The device is not ready!!!";
const char* const kUnsupported =
    "The device is not supported by the DFU protocol!!!\r\n \r\n Please use other DFU tools...";
const char* const kStartFailed = "The download command error!!!";
const char* const kCompleted = "Download completed......";
const char* const kEnterFailed = "The device is failed to enter download mode!!!";
const char* const kFallbackAnnounced =
    "The device is failed to enter download mode!!!\r\nIt will enter download mode after pressing yes!!!";
const char* const kDefaultsFailed = "Load default setting failed!!!";
const char* const kRestoreFailed = "Restore factory settings failed!!!";
const char* const kRestored = "Restore factory settings successfully :)";

// The one kind of device the census holds, by its field; nullptr for none or a mix.
const std::uint16_t* SingleKind(const DeviceCensus& c) {
    // Walks the six counts in order, skipping zeros; a count above one, or a second non-zero
    // count, returns nullptr at once. Example: deviceCount 1 with the rest 0 returns
    // &c.deviceCount. deviceCount 1 with ledStripCount 1 returns nullptr at the second count.
    // downloadCount 2 returns nullptr at the first count. All zeros return nullptr.
    const std::uint16_t* only = nullptr;
    for (const std::uint16_t* count : {&c.downloadCount, &c.deviceCount, &c.vesperDeckCount, &c.deviceAltCount,
                                       &c.capTouchCount, &c.ledStripCount}) {
        if (*count == 0) continue;
        if (only || *count != 1) return nullptr;
        only = count;
    }
    return only;
}

}  // namespace

// Fields in TransferTexts order: enter failure, size refusal for 0x0200 and for 0x0288, data
// failure, stop failure, stop caption, too many devices, then whether the progress bar is hidden
// after the loop.
const TransferTexts kDownloadTexts{
    "The device can not enter download mode!!!",
    "Open file failed!!!\r\n \r\n Please select other firmware files...",
    "Open file failed!!!\r\n \r\n Please select other firmware files...",
    "The data packet error!!!",
    "The stop command error......",
    ":)",
    "Not support too many devices connected!!!",
    true,
};

// Erase differs from Download only in wording, in its stop caption, and in leaving the progress
// bar as the loop left it.
const TransferTexts kEraseTexts{
    "The device is failed to enter download mode!!!",
    "The file size is not correct!!!\r\n \r\n Please open other files...",
    "The file size is not normal!!!\r\n \r\n Please open other files...",
    "The data package error!!!",
    "The stop command error!!!",
    ":(",
    "Not support too many devices to connect!!!",
    false,
};

// The constructing thread is recorded as the window's thread. Show compares the current thread
// against it, so boxes are shown directly only on the thread that built this object.
FlashwickOperations::ThreadMessages::ThreadMessages(UpdaterView& view_, MessageSink& fromOtherThreads_)
    : view(view_), fromOtherThreads(fromOtherThreads_), windowThread(std::this_thread::get_id()) {}

void FlashwickOperations::ThreadMessages::Show(const RomMessage& message) {
    if (std::this_thread::get_id() == windowThread)
        ShowRomMessage(view, message);
    else
        fromOtherThreads.Show(message);
}

// Members initialise in declaration order, and messages is declared before serial, so serial
// receives an already constructed sink.
FlashwickOperations::FlashwickOperations(platform::Platform& platform, platform::SerialPorts& ports,
                                         UpdaterView& view, MessageSink& fromOtherThreads, ReplyWaiter& waiter_,
                                         std::string settingsPath_)
    : clock(platform.clock()),
      messages(view, fromOtherThreads),
      serial(ports, messages),
      waiter(waiter_),
      settingsPath(std::move(settingsPath_)) {}

// Stops the serial link when the operations are destroyed, as StopSerialLink does on request.
FlashwickOperations::~FlashwickOperations() {
    serial.StopSerial();
}

// The first call binds the link, and later calls ignore their context. A different context passed
// after the first call therefore does not rebind the HID link, the image or the buffers.
DownloadLink& FlashwickOperations::Link(OperationContext& context) {
    // The dialog's link, image and buffers live for the whole run: bind once.
    if (!link) link.emplace(context.link, serial, routes, context.rom, messages, waiter);
    return *link;
}

// Resets the step, the indices and the READY values. The plan and both frame buffers are cleared
// only once Link has bound the link, because before that there is nothing to clear.
void FlashwickOperations::ClearTransferState() {
    step = 0;
    pageIndex = 0;
    packageIndex = 0;
    packetsSent = 0;
    protocolVersion = 0;
    deviceAppStart = 0;
    deviceAppLength = 0;
    if (!link) return;
    link->plan = {};
    link->frameBuffer.fill(0);
    link->replyBuffer.fill(0);
}

void FlashwickOperations::StopSerialLink() {
    serial.StopSerial();
}

bool FlashwickOperations::SerialLinkRunning() const {
    return serial.Running();
}

void FlashwickOperations::UpdateRoutes(const OperationContext& context) {
    routes = IsUsbMode(context.state.portName) ? context.state.census : DeviceCensus{};
}

// Tries each vendor in kDownloadVendors, passing the vendor as the product id too, and stops at
// the first search that takes a device. If none does, the link stays as the last search left it.
void FlashwickOperations::TakeDownloadDevice(OperationContext& context) {
    HidFinder finder(context.finder.Census(), context.link);
    for (std::uint16_t vendor : kDownloadVendors)
        if (finder.FindByVendor(vendor, vendor)) return;
}

// Refreshes routes first. The link is marked closed unless exactly one device of exactly one kind
// is present, so a mix of devices, or none, never reaches a write.
void FlashwickOperations::TakeCensusDevice(OperationContext& context) {
    UpdateRoutes(context);
    if (!SingleKind(routes)) {
        context.link.SetConnected(0);
        return;
    }
    // With one kind present, the last search that took a device was that kind's row,
    // and ActiveIdentity names its vendor and expected product.
    const ActiveIdentity identity = context.finder.GetActiveIdentity();
    HidFinder finder(context.finder.Census(), context.link);
    if (identity.vendorId == kVesperVendor)
        finder.FindVendorPage(identity.vendorId, identity.productId);
    else
        finder.FindByVendor(identity.vendorId, identity.productId);
}

// Passes the port name, the baud rate chosen in the combo box, and the settings file loaded anew
// on each open.
void FlashwickOperations::OpenSerial(OperationContext& context) {
    serial.OpenSerial(context.state.portName, context.view.ComboSelection(id::Baudrate),
                      IniFile::Load(settingsPath).file);
}

// Reloads the image from romPath. Returns false only on a file error, after any message has been
// shown. A load that is refused resets the path line to the placeholder and romReady to 0 but
// still returns true, and RunTransfer's loop then stops before its first step.
bool FlashwickOperations::LoadForDownload(OperationContext& context) {
    UpdaterState& state = context.state;
    const LoadRomResult result = LoadRom(context.rom, state.romPath);
    if (result.message) ShowRomMessage(context.view, *result.message);
    if (result.outcome == LoadOutcome::FileError) return false;
    if (result.Loaded()) {
        state.romReady = 1;
    } else {
        state.romPath = kRomPathPlaceholder;
        context.view.SetControlText(id::PathLine, state.romPath);
        state.romReady = 0;
    }
    return true;
}

void FlashwickOperations::RunDownload(OperationContext& context) {
    pageIndex = packageIndex = packetsSent = 0;
    context.state.portName = context.view.ControlText(id::Port);
    // FileRefused is set first so that the early return for an image that is not loaded reports
    // that outcome.
    outcome = OperationOutcome::FileRefused;
    if (context.state.romReady != 1) {
        context.view.ShowWarning(kNotLoaded, "Error");
        return;
    }
    // A file that cannot be read ends the operation; a refused one ends the transfer
    // before its first step (romReady is then 0).
    if (!LoadForDownload(context)) return;
    RunTransfer(context, kDownloadTexts);
}

void FlashwickOperations::RunErase(OperationContext& context) {
    // Erase transfers an image of all 0xFF bytes through the same steps and size checks as a
    // download.
    pageIndex = packageIndex = packetsSent = 0;
    context.state.portName = context.view.ControlText(id::Port);
    outcome = OperationOutcome::FileRefused;
    if (context.state.romReady != 1) {
        context.view.ShowWarning(kNotLoaded, "Error");
        return;
    }
    // dataLength and the header stay those of the last load.
    context.rom.image.fill(0xFF);
    RunTransfer(context, kEraseTexts);
}

void FlashwickOperations::RunTransfer(OperationContext& context, const TransferTexts& texts) {
    UpdaterState& state = context.state;
    UpdaterView& view = context.view;
    // Binds the link before any step runs, because the steps dereference link directly without
    // binding it.
    Link(context);
    const bool usb = IsUsbMode(state.portName);
    // In COM mode, Connect is disabled for the transfer and the serial link is opened if it is not
    // already running.
    if (!usb) {
        view.EnableControl(id::Connect, false);
        if (!serial.Running()) OpenSerial(context);
    }
    UpdateRoutes(context);
    outcome = OperationOutcome::NoDevice;
    // Without a running serial link, exactly one download device must be present. Otherwise
    // Download and Erase are disabled, and the operation ends as NoDevice before any step.
    if (!serial.Running() && routes.downloadCount != 1) {
        view.EnableControl(id::Download, false);
        view.EnableControl(id::Erase, false);
        view.ShowWarning(kNotFound, "Error");
        return;
    }

    step = kStepEnter;
    outcome = OperationOutcome::Failed;  // until the stop step is answered
    // These four controls are disabled for the loop and enabled again after it, on every path out
    // of the loop.
    for (int control : {id::Browse, id::Download, id::Erase, id::PathLine}) view.EnableControl(control, false);
    for (;;) {
        // Watch ticks run inside message boxes and serial waits: look again each pass.
        UpdateRoutes(context);
        // The loop ends when the image is no longer ready, when the serial link is not running and
        // the download count is not exactly one, or when the step is done or failed.
        if (state.romReady != 1 || (routes.downloadCount != 1 && !serial.Running()) || step == kStepDone ||
            step == kStepFailed)
            break;
        if (cancelRequest && cancelRequest->load()) {
            outcome = OperationOutcome::Cancelled;
            break;
        }
        state.busy = 1;
        if (usb) view.KeepAnswering();
        // No box comes between two data packages, so no tick can have moved the link.
        if (usb && step != kStepData) TakeDownloadDevice(context);
        switch (step) {
        case kStepEnter:
            EnterDownloadStep(context, texts);
            break;
        case kStepReady:
            ReadyStep(context, texts);
            break;
        case kStepStart:
            StartStep(context);
            break;
        case kStepData:
            DataStep(context, texts);
            break;
        case kStepStop:
            StopStep(context, texts);
            break;
        default:
            break;
        }
    }

    // A finished STOP means success. An image that is no longer ready means FileRefused, even over
    // a step failure. Otherwise the value set during the loop stands: Failed, Cancelled, or
    // FileRefused from a size or match refusal.
    if (step == kStepDone)
        outcome = OperationOutcome::Succeeded;
    else if (state.romReady != 1)
        outcome = OperationOutcome::FileRefused;
    // More than one download device turns any outcome into NoDevice, a success included, after the
    // tooMany box.
    if (routes.downloadCount > 1) {
        view.ShowMessage(texts.tooMany, ":(");
        outcome = OperationOutcome::NoDevice;
    }
    // The indices and the step are reset on every ending, but packetsSent is kept so that
    // PacketsSent reports the last transfer.
    pageIndex = packageIndex = 0;
    state.busy = 0;
    step = 0;
    for (int control : {id::PathLine, id::Browse, id::Download, id::Erase}) view.EnableControl(control, true);
    if (texts.hidesProgressAfter) view.ShowControl(id::Progress, false);
}

// Shows the box and sets the failed step, which ends RunTransfer's loop on its next pass. The
// outcome is left as it was.
void FlashwickOperations::Fail(OperationContext& context, const char* text, const char* caption) {
    context.view.ShowMessage(text, caption);
    step = kStepFailed;
}

// Moves to READY only when the send succeeds and the reply equals the expected answer to the enter
// command.
void FlashwickOperations::EnterDownloadStep(OperationContext& context, const TransferTexts& texts) {
    DownloadLink& frames = *link;
    if (frames.SendCommand(dfu::kEnterDownload) && frames.ReadReply() == dfu::ReplyTo(dfu::kEnterDownload))
        step = kStepReady;
    else
        Fail(context, texts.enterFailed);
}

void FlashwickOperations::ReadyStep(OperationContext& context, const TransferTexts& texts) {
    DownloadLink& frames = *link;
    if (!frames.SendCommand(dfu::kReady) || frames.ReadReply() != dfu::ReplyTo(dfu::kReady)) {
        Fail(context, kNotReady);
        return;
    }
    const DfuFrame& reply = frames.replyBuffer;
    // Version, page length, application start and application length come from fixed offsets of
    // the READY reply. The page length read here is replaced by 1024 for 0x0200 devices.
    protocolVersion = GetLe16(reply, dfu::kVersionAt);
    frames.plan.pageLength = GetLe32(reply, dfu::kPageLengthAt);
    deviceAppStart = GetLe32(reply, dfu::kAppStartAt);
    deviceAppLength = GetLe32(reply, dfu::kAppLengthAt);

    TransferPlan& plan = frames.plan;
    if (protocolVersion == dfu::kVersion0200) {
        plan.pageLength = k0200PageLength;
        if (!CheckSize(context, texts.sizeFor0200, k0200Largest)) return;
        plan.startAddress = k0200Start;
        plan.endAddress = k0200End;
    } else if (protocolVersion == dfu::kVersion0288) {
        // For 0x0288, the image must match the active identity before its size is checked. A
        // mismatch ends the transfer as FileRefused without the size box.
        const MatchResult match = MatchDevice(context.rom, context.finder.GetActiveIdentity());
        if (match.message) ShowRomMessage(context.view, *match.message);
        if (!match.matched) {
            outcome = OperationOutcome::FileRefused;
            step = kStepFailed;
            return;
        }
        // The image may not exceed the device's application length. For example, start 0x08004000
        // with length 0x10000 accepts up to 0x10000 bytes and gives an endAddress of 0x08014000.
        if (!CheckSize(context, texts.sizeFor0288, deviceAppLength)) return;
        plan.startAddress = deviceAppStart;
        plan.endAddress = deviceAppStart + deviceAppLength;
    } else {
        Fail(context, kUnsupported);
        return;
    }

    // A page layout that does not fit the package index or the image is refused
    // rather than read beyond the image.
    if (const auto refused = PlanPages(plan, context.rom.dataLength, plan.pageLength)) {
        Fail(context, refused->c_str());
        return;
    }
    // The progress bar runs from 0 to totalPackages, and DataStep moves it by one for each
    // acknowledged package.
    context.view.SetProgressRange(id::Progress, 0, plan.totalPackages);
    step = kStepStart;
}

// Accepts a non-zero dataLength up to largest; for 0x0200, 0x1C800 bytes pass and 0x1C801 are
// refused. A refusal zeroes dataLength, the range and the counts, so an Erase run later without a
// new load is refused again at this check.
bool FlashwickOperations::CheckSize(OperationContext& context, const char* sizeText, std::uint32_t largest) {
    const std::uint32_t dataLength = context.rom.dataLength;
    if (dataLength != 0 && dataLength <= largest) return true;
    TransferPlan& plan = link->plan;
    context.rom.dataLength = 0;
    plan.startAddress = plan.endAddress = 0;
    plan.pageCount = 0;
    plan.packagesPerPage = 0;
    plan.totalPackages = 0;
    pageIndex = packageIndex = packetsSent = 0;
    context.state.busy = 0;
    outcome = OperationOutcome::FileRefused;
    Fail(context, sizeText);
    return false;
}

// The progress bar is shown only once START has been acknowledged.
void FlashwickOperations::StartStep(OperationContext& context) {
    DownloadLink& frames = *link;
    if (frames.SendCommand(dfu::kStart) && frames.ReadReply() == dfu::ReplyTo(dfu::kStart)) {
        context.view.ShowControl(id::Progress, true);
        step = kStepData;
    } else {
        Fail(context, kStartFailed);
    }
}

// Sends the package at (pageIndex, packageIndex) and counts it only after its acknowledgement. The
// indices walk a page's packages and then move to the next page. Example: with 3 packages a page
// and 7 in all, the order is (0,0), (0,1), (0,2), (1,0), (1,1), (1,2), (2,0), and after the
// seventh the step becomes STOP.
void FlashwickOperations::DataStep(OperationContext& context, const TransferTexts& texts) {
    DownloadLink& frames = *link;
    if (!frames.SendDataPackage(pageIndex, packageIndex) || frames.ReadReply() != dfu::ReplyTo(dfu::kData)) {
        Fail(context, texts.dataFailed);
        return;
    }
    ++packetsSent;
    context.view.SetProgressPosition(id::Progress, packetsSent);
    if (packetsSent == frames.plan.totalPackages) {
        step = kStepStop;
    } else if (packageIndex == frames.plan.packagesPerPage - 1) {
        ++pageIndex;
        packageIndex = 0;
    } else {
        ++packageIndex;
    }
}

// Only an acknowledged STOP marks the transfer done. The completion box is shown here, and the bar
// is hidden and set back to 0.
void FlashwickOperations::StopStep(OperationContext& context, const TransferTexts& texts) {
    DownloadLink& frames = *link;
    if (frames.SendCommand(dfu::kStop) && frames.ReadReply() == dfu::ReplyTo(dfu::kStop)) {
        step = kStepDone;
        context.view.ShowMessage(kCompleted, ":)");
        context.view.ShowControl(id::Progress, false);
        context.view.SetProgressPosition(id::Progress, 0);
    } else {
        Fail(context, texts.stopFailed, texts.stopFailedCaption);
    }
}

// With Options checked, a Cap-TouchScreen device goes straight to enter-and-wait. Any other device
// except an LED strip controller has its settings read, two bytes of the reply edited, and a
// settings write sent before entering. A failed read or write does not stop the flow.
void FlashwickOperations::EnterDownloadMode(OperationContext& context) {
    DownloadLink& frames = Link(context);
    TakeCensusDevice(context);
    outcome = OperationOutcome::Succeeded;  // each failure below says so
    if (context.state.optionsChecked == 1) {
        if (routes.capTouchCount != 0) {
            SendEnterAndWait(context);
            return;
        }
        if (routes.ledStripCount == 0 && frames.SendCommand(dfu::kReadSettings) &&
            frames.ReadReply() == dfu::ReplyTo(dfu::kReadSettings)) {
            // The read reply is edited in place in replyBuffer before the write command is sent.
            frames.replyBuffer[kOptionsByteA] = 0;
            frames.replyBuffer[kOptionsByteB] = 3;
            // The device's answer to the write changes nothing here.
            if (frames.SendCommand(dfu::kWriteSettings)) frames.ReadReply();
        }
    }
    // Cap-TouchScreen and LED Strip Controller devices are sent enter without a reply being read,
    // whether or not Options was checked.
    if (routes.capTouchCount != 0 || routes.ledStripCount != 0) {
        SendEnterAndWait(context);
        return;
    }
    // A wrong reply to enter leads to the fallback frame being written. A failed send also sends
    // the output report first.
    if (frames.SendCommand(dfu::kEnterDownload)) {
        if (frames.ReadReply() == dfu::ReplyTo(dfu::kEnterDownload)) return;
        context.view.ShowMessage(kFallbackAnnounced, ":(");
        WriteFallback(context, false);
    } else {
        context.view.ShowMessage(kFallbackAnnounced, ":(");
        WriteFallback(context, true);
    }
}

// A successful send is followed by a one-second sleep with no reply read, and the outcome stays as
// the caller set it. A failed send sets Failed.
void FlashwickOperations::SendEnterAndWait(OperationContext& context) {
    if (link->SendCommand(dfu::kEnterDownload)) {
        clock.sleep(kRestartWait);
    } else {
        context.view.ShowMessage(kEnterFailed, ":(");
        outcome = OperationOutcome::Failed;
    }
}

// The frame is zeroed before the report is copied in, so bytes past the report are zero. The frame
// is then written with the 100 ms timeout, and only a failed write changes the outcome.
void FlashwickOperations::WriteFallback(OperationContext& context, bool setOutputFirst) {
    // Ticks ran while the announcement was open: the device may have gone or moved.
    TakeCensusDevice(context);
    DfuFrame& frame = link->frameBuffer;
    frame.fill(0);
    std::copy(kFallbackReport.begin(), kFallbackReport.end(), frame.begin());
    if (setOutputFirst) context.link.SendOutputReport(kFallbackReport);
    if (!context.link.WriteReport(kFallbackTimeout, frame)) {
        context.view.ShowMessage(kFallbackAnnounced, ":(");
        outcome = OperationOutcome::Failed;
    }
}

// The outcome starts as Failed and becomes Succeeded only when the reply to the settings write
// matches. A failed load, a failed send or a wrong reply each shows its own box.
void FlashwickOperations::RestoreDefaults(OperationContext& context) {
    DownloadLink& frames = Link(context);
    TakeCensusDevice(context);
    outcome = OperationOutcome::Failed;
    if (!frames.SendCommand(dfu::kLoadDefaults) || frames.ReadReply() != dfu::ReplyTo(dfu::kLoadDefaults)) {
        context.view.ShowMessage(kDefaultsFailed, ":(");
        return;
    }
    // The factory block in the reply goes back as the current settings.
    if (!frames.SendCommand(dfu::kWriteSettings)) {
        context.view.ShowMessage(kRestoreFailed, ":(");
        return;
    }
    if (frames.ReadReply() == dfu::ReplyTo(dfu::kWriteSettings)) {
        context.view.ShowMessage(kRestored, ":)");
        outcome = OperationOutcome::Succeeded;
    } else {
        context.view.ShowMessage(kRestoreFailed, ":(");
    }
}

}  // namespace orv::updater
