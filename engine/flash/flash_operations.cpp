/*
 * Runs the Flashwick device operations over a HID or serial DFU link: loading firmware,
 * downloading, erasing, entering download mode and restoring factory settings. Each operation
 * reports through a Result and a FlashEvents front end. Download, Erase, EnterDownload and
 * RestoreDefaults each build a Run, call Begin to bind the shared link and set running, and finish
 * with End, which clears running and hands back the result. Tell, EndIn and Fail all write through
 * running, so they belong only between those two calls. Download and Erase share Transfer, a loop
 * that moves stepNumber through Enter, Ready, Start, Data and Stop, one exchange per pass, until
 * Done or Failed.
 */
#include "engine/flash/flash_operations.h"

#include <algorithm>

#include "protocol/fallback_report.h"
#include "protocol/load_rom.h"
#include "protocol/match_device.h"
#include "protocol/rom_file_bytes.h"

namespace orv::engine::flash {

namespace {

using namespace std::chrono_literals;

// Values of stepNumber, the transfer's state. Each successful step moves it to the next one, and
// Fail sets kStepFailed. Transfer's loop stops on kStepDone or kStepFailed.
constexpr std::uint8_t kStepEnter = 0;
constexpr std::uint8_t kStepReady = 1;
constexpr std::uint8_t kStepStart = 2;
constexpr std::uint8_t kStepData = 3;
constexpr std::uint8_t kStepStop = 4;
constexpr std::uint8_t kStepDone = 5;
constexpr std::uint8_t kStepFailed = 255;

// Fixed layout of protocol 0x0200 devices.
constexpr std::uint32_t k0200PageLength = 1024;
constexpr std::uint32_t k0200Start = 0x08003000;
constexpr std::uint32_t k0200End = 0x0801F800;
// Equals k0200End minus k0200Start (0x0801F800 - 0x08003000 = 0x1C800), so an image that CheckSize
// accepts fits the fixed window.
constexpr std::uint32_t k0200Largest = 0x1C800;

// Settings bytes that Connect with Options sets before it restarts the Device.
constexpr std::size_t kOptionsByteA = 30;
// Indices into the reply buffer of the settings read; EnterDownload sets them to 0 and 3 before
// sending the write-settings command.
constexpr std::size_t kOptionsByteB = 31;

// Time limit that WriteFallback gives the fallback report's write.
constexpr auto kFallbackTimeout = 100ms;
// Pause in SendEnterAndWait after an enter-download command that is sent without reading a reply.
constexpr auto kRestartWait = 1000ms;

// For this vendor TakeCensusDevice searches by vendor page rather than by vendor and product.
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
    // Holds the first nonzero count seen. A second nonzero kind, or any count other than one,
    // gives nullptr. Example: downloadCount 1 with the rest 0 gives &downloadCount; downloadCount
    // 2 gives nullptr; downloadCount 1 with ledStripCount 1 gives nullptr, and so do all zeros.
    const std::uint16_t* only = nullptr;
    for (const std::uint16_t* count : {&c.downloadCount, &c.deviceCount, &c.vesperDeckCount, &c.deviceAltCount,
                                       &c.capTouchCount, &c.ledStripCount}) {
        if (*count == 0) continue;
        if (only || *count != 1) return nullptr;
        only = count;
    }
    return only;
}

// The step a transfer stopped before, by its number.
const char* StepName(std::uint8_t number) {
    // kStepEnter falls to the default, as does any number that names no transfer step, such as
    // kStepDone or kStepFailed, and reads as the enter step.
    switch (number) {
    case kStepReady: return step::kReady;
    case kStepStart: return step::kStart;
    case kStepData: return step::kData;
    case kStepStop: return step::kStop;
    default: return step::kEnter;
    }
}

Notice::Face FaceOf(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::None: return Notice::Face::Plain;
    case MessageIcon::Information: return Notice::Face::Information;
    case MessageIcon::Warning: return Notice::Face::Warning;
    case MessageIcon::Error: return Notice::Face::Error;
    }
    // Reached only for a value outside the four enumerators.
    return Notice::Face::Plain;
}

Notice NoticeOf(const RomMessage& message) {
    return {message.text, message.caption, FaceOf(message.icon)};
}

}  // namespace

// The wording that differs between Download and Erase, so that one Transfer loop serves both.
struct FlashOperations::TransferTexts {
    const char* enterFailed;
    const char* sizeFor0200;
    const char* sizeFor0288;
    const char* dataFailed;
    const char* stopFailed;
    const char* stopFailedCaption;
    const char* tooMany;
    bool hidesProgressAfter;  // Download hides the bar after the loop, Erase leaves it
};

const FlashOperations::TransferTexts FlashOperations::kDownloadTexts{
    "The device can not enter download mode!!!",
    "Open file failed!!!\r\n \r\n Please select other firmware files...",
    "Open file failed!!!\r\n \r\n Please select other firmware files...",
    "The data packet error!!!",
    "The stop command error......",
    ":)",
    "Not support too many devices connected!!!",
    true,
};

const FlashOperations::TransferTexts FlashOperations::kEraseTexts{
    "The device is failed to enter download mode!!!",
    "The file size is not correct!!!\r\n \r\n Please open other files...",
    "The file size is not normal!!!\r\n \r\n Please open other files...",
    "The data package error!!!",
    "The stop command error!!!",
    ":(",
    "Not support too many devices to connect!!!",
    false,
};

// Records the constructing thread; Show compares against it to decide whether a message can join
// the running operation's notices.
FlashOperations::LinkMessages::LinkMessages(FlashOperations& operations_, MessageSink& fromOtherThreads_)
    : operations(operations_), fromOtherThreads(fromOtherThreads_), callerThread(std::this_thread::get_id()) {}

void FlashOperations::LinkMessages::Show(const RomMessage& message) {
    // A message from the constructing thread during a run becomes one of that run's notices,
    // recorded in its Result and shown through its events. Outside a run, or from another thread,
    // it goes to the fromOtherThreads sink instead.
    if (std::this_thread::get_id() == callerThread && operations.running)
        operations.Tell(NoticeOf(message));
    else
        fromOtherThreads.Show(message);
}

// The serial link is handed messages, so its reports follow the same routing as the operations'
// own.
FlashOperations::FlashOperations(platform::Platform& platform, platform::SerialPorts& ports,
                                 MessageSink& fromOtherThreads, ReplyWaiter& waiter_)
    : clock(platform.clock()), waiter(waiter_), messages(*this, fromOtherThreads), serial(ports, messages) {}

// Stops any serial link that a transfer opened before the operations go away.
FlashOperations::~FlashOperations() {
    serial.StopSerial();
}

void FlashOperations::ClearTransferState() {
    stepNumber = 0;
    pageIndex = 0;
    packageIndex = 0;
    packetsSent = 0;
    deviceAppStart = 0;
    deviceAppLength = 0;
    // link exists only after the first Begin; before that only the counters are reset.
    if (!link) return;
    link->plan = {};
    link->frameBuffer.fill(0);
    link->replyBuffer.fill(0);
}

void FlashOperations::StopSerialLink() {
    serial.StopSerial();
}

bool FlashOperations::SerialLinkRunning() const {
    return serial.Running();
}

// Must come before any Tell, EndIn or Fail, since they all write through running.
void FlashOperations::Begin(Run& run) {
    // The caller's link, image and census live for the whole run: bind once.
    if (!link) link.emplace(run.device.link, serial, routes, run.device.rom, messages, waiter);
    running = &run;
}

// Clears running first, so a message arriving afterwards goes to the other-threads sink, and moves
// the result out of the run.
Result FlashOperations::End(Run& run) {
    running = nullptr;
    return std::move(run.result);
}

// Loads a firmware file outside any run. The result names the file step only on refusal, and a
// loader message is both recorded in the result and shown at once.
Result LoadFirmware(RomImage& rom, const std::string& path, Events& events) {
    const LoadRomResult loaded = LoadRom(rom, path);
    Result result;
    result.verdict = loaded.Loaded() ? Verdict::Success : Verdict::FileRefused;
    if (!loaded.Loaded()) result.step = step::kFile;
    if (loaded.message) {
        result.told.push_back(NoticeOf(*loaded.message));
        events.Tell(result.told.back());
    }
    return result;
}

// Records the notice in the running result before showing it; Events::Tell returns only once the
// operator has seen it.
void FlashOperations::Tell(const Notice& notice) {
    running->result.told.push_back(notice);
    running->events.Tell(notice);
}

void FlashOperations::Tell(const char* text, const char* caption, Notice::Face face) {
    Tell(Notice{text, caption, face});
}

// Sets the outcome without a notice; a later EndIn replaces it.
void FlashOperations::EndIn(Verdict verdict, const char* where) {
    running->result.verdict = verdict;
    running->result.step = where;
}

// Fail also sets kStepFailed, which ends Transfer's loop after the current pass.
void FlashOperations::Fail(Verdict verdict, const char* where, const char* text, const char* caption) {
    EndIn(verdict, where);
    Tell(text, caption);
    stepNumber = kStepFailed;
}

// Classifies an exchange that went wrong. A frame that went out and drew a reply other than the
// expected one is Refused. Otherwise the tally decides: a new failure whose last status is Timeout
// is NotAnswered, while a frame not written or any other new failure is Failed. failuresBefore
// must be read before the send, or older failures would count.
Verdict FlashOperations::ExchangeVerdict(bool written, std::uint8_t reply, const HidLink& hid,
                                         std::uint64_t failuresBefore) const {
    if (written && reply != dfu::kNoReply) return Verdict::Refused;
    const LinkTally& tally = hid.Tally();
    const bool failed = tally.failures != failuresBefore;
    if (failed && tally.lastFailure == platform::HidStatus::Timeout) return Verdict::NotAnswered;
    // A frame that did not go out, or a read that failed for another reason than time:
    // the device went away or the link is closed.
    if (!written || failed) return Verdict::Failed;
    // Written, no new failure recorded, yet no reply: counted as not answered.
    return Verdict::NotAnswered;
}

// Sends one command and reads one reply. nullopt means the device answered with ReplyTo(code); any
// other result is the verdict the caller fails with. For example, a send that succeeds followed by
// a read that times out gives NotAnswered.
std::optional<Verdict> FlashOperations::Exchange(std::uint8_t code) {
    const std::uint64_t failuresBefore = running->device.link.Tally().failures;
    if (!link->SendCommand(code)) return ExchangeVerdict(false, dfu::kNoReply, running->device.link, failuresBefore);
    const std::uint8_t reply = link->ReadReply();
    if (reply == dfu::ReplyTo(code)) return std::nullopt;
    return ExchangeVerdict(true, reply, running->device.link, failuresBefore);
}

// In serial mode the census is replaced by an empty one, so every count is zero and the
// downloadCount checks lean on serial.Running instead.
void FlashOperations::UpdateRoutes() {
    routes = running->request.serial ? DeviceCensus{} : running->device.census;
}

// Points the running link at a download device, trying kDownloadVendors in order and stopping at
// the first match.
void FlashOperations::TakeDownloadDevice() {
    HidFinder finder(running->device.finder.Census(), running->device.link);
    for (std::uint16_t vendor : kDownloadVendors)
        if (finder.FindByVendor(vendor, vendor)) return;
}

// Refreshes routes. With no single device kind it disconnects the link and returns false, so
// callers can report NoDevice; otherwise it reopens the device of that kind.
bool FlashOperations::TakeCensusDevice() {
    UpdateRoutes();
    if (!SingleKind(routes)) {
        running->device.link.SetConnected(0);
        return false;
    }
    // With one kind present, the last search that took a device was that kind's row,
    // and ActiveIdentity names its vendor and expected product.
    const ActiveIdentity identity = running->device.finder.GetActiveIdentity();
    HidFinder finder(running->device.finder.Census(), running->device.link);
    if (identity.vendorId == kVesperVendor)
        finder.FindVendorPage(identity.vendorId, identity.productId);
    else
        finder.FindByVendor(identity.vendorId, identity.productId);
    return true;
}

// Returns false to stop the download: on a file error, or when a file loaded but its hash differs
// from the pinned one. A load that neither loads nor errors returns true with fileReady false.
// Transfer then still checks for a device and leaves its loop at once, keeping the FileRefused
// verdict that BeginTransfer set.
bool FlashOperations::LoadForDownload() {
    const LoadRomResult loaded = LoadRom(running->device.rom, running->request.firmwarePath);
    if (loaded.message) Tell(NoticeOf(*loaded.message));
    if (loaded.outcome == LoadOutcome::FileError) return false;
    if (loaded.Loaded() && !LoadedAsPinned()) return false;
    fileReady = loaded.Loaded();
    if (!fileReady) running->events.FileForgotten();
    return true;
}

// Returns true when no hash is pinned. Otherwise it hashes the file bytes rebuilt from the loaded
// image and, on a mismatch, tells both hashes in hex.
bool FlashOperations::LoadedAsPinned() {
    const std::optional<Sha256>& pinned = running->request.firmwareSha256;
    if (!pinned) return true;
    const Sha256 loaded = Sha256Of(RomFileBytes(running->device.rom));
    if (loaded == *pinned) return true;
    Tell(Notice{"firmware file " + running->request.firmwarePath + " changed: its SHA-256 is " + HexOf(loaded) +
                    ", not " + HexOf(*pinned) + " as pinned",
                "Error", Notice::Face::Error});
    return false;
}

// Opens the run and presets FileRefused at the file step, so a transfer that stops before its
// first step reports the file. Without a chosen firmware it warns and returns false.
bool FlashOperations::BeginTransfer(Run& run) {
    Begin(run);
    pageIndex = packageIndex = packetsSent = 0;
    EndIn(Verdict::FileRefused, step::kFile);
    if (run.request.firmwareChosen) return true;
    Tell(kNotLoaded, "Error", Notice::Face::Warning);
    return false;
}

Result FlashOperations::Download(const FlashRequest& request, FlashDevice& device, FlashEvents& events) {
    Run run{request, device, events, {}};
    // A refused file ends the transfer before its first step.
    if (BeginTransfer(run) && LoadForDownload()) Transfer(run, kDownloadTexts);
    return End(run);
}

// Runs the same steps as Download over an image filled with 0xFF, without reloading. The length
// covered is the dataLength left by the last load.
Result FlashOperations::Erase(const FlashRequest& request, FlashDevice& device, FlashEvents& events) {
    Run run{request, device, events, {}};
    if (BeginTransfer(run)) {
        // dataLength and the header stay those of the last load.
        running->device.rom.image.fill(0xFF);
        fileReady = true;
        Transfer(run, kEraseTexts);
    }
    return End(run);
}

void FlashOperations::Transfer(Run& run, const TransferTexts& texts) {
    FlashEvents& events = run.events;
    const std::atomic<bool>* cancel = run.request.cancel;
    if (run.request.serial) {
        events.SerialInUse();
        // A serial link left open by an earlier transfer is reused; only a closed one is opened
        // with the request's path and baud index.
        if (!serial.Running()) serial.OpenSerial(run.request.serial->path, run.request.serial->baudIndex);
    }
    UpdateRoutes();
    if (!serial.Running() && routes.downloadCount != 1) {
        // Without an open serial link, exactly one download device must be present; zero or
        // several end the transfer here, before any step. Permission is reported when the serial
        // port was refused for lack of rights.
        run.result.verdict = serial.PermissionRefused() ? Verdict::Permission : Verdict::NoDevice;
        run.result.step = step::kFind;
        events.DeviceMissing();
        Tell(kNotFound, "Error", Notice::Face::Warning);
        return;
    }

    stepNumber = kStepEnter;
    if (fileReady) EndIn(Verdict::Failed, step::kEnter);
    events.TransferRunning(true);
    for (;;) {
        // Watch ticks run inside notices and serial waits: look again each pass.
        UpdateRoutes();
        if (!fileReady || (routes.downloadCount != 1 && !serial.Running()) || stepNumber == kStepDone ||
            stepNumber == kStepFailed)
            break;
        // Cancellation is checked once per pass, so a step already under way finishes before the
        // loop stops.
        if (cancel && cancel->load()) break;
        events.Busy(true);
        const bool usb = !run.request.serial;
        if (usb) events.KeepAnswering();
        // No box comes between two data packages, so no tick can have moved the link->
        if (usb && stepNumber != kStepData) TakeDownloadDevice();
        switch (stepNumber) {
        case kStepEnter:
            EnterDownloadStep(texts);
            break;
        case kStepReady:
            ReadyStep(texts);
            break;
        case kStepStart:
            StartStep();
            break;
        case kStepData:
            DataStep(texts);
            break;
        case kStepStop:
            StopStep(texts);
            break;
        default:
            break;
        }
    }

    // Done means success with no step. A cancel names the step it stopped before, unless a failed
    // step already set one. A file that was never ready keeps the verdict from BeginTransfer.
    Result& result = run.result;
    if (stepNumber == kStepDone) {
        result.verdict = Verdict::Success;
        result.step.clear();
    } else if (cancel && cancel->load()) {
        result.verdict = Verdict::Cancelled;
        // A failed step already named itself.
        if (stepNumber != kStepFailed) result.step = StepName(stepNumber);
    } else if (stepNumber != kStepFailed && fileReady) {
        // The device went away between two steps: say so, as when it is missing at the start.
        result.verdict = routes.downloadCount > 1 ? Verdict::NoDevice : Verdict::Failed;
        result.step = StepName(stepNumber);
        if (routes.downloadCount == 0 && !run.request.serial) Tell(kNotFound, "Error", Notice::Face::Warning);
    }
    // Checked after the verdict, so several download devices at the end replace any verdict, even
    // a finished transfer's, with NoDevice.
    if (routes.downloadCount > 1) {
        Tell(texts.tooMany, ":(");
        result.verdict = Verdict::NoDevice;
    }
    pageIndex = packageIndex = 0;
    events.Busy(false);
    stepNumber = 0;
    events.TransferRunning(false);
    if (texts.hidesProgressAfter) events.ProgressShown(false);
}

// An expected reply to enter-download moves the transfer on to Ready; anything else fails with the
// exchange's verdict.
void FlashOperations::EnterDownloadStep(const TransferTexts& texts) {
    if (const auto failed = Exchange(dfu::kEnterDownload))
        Fail(*failed, step::kEnter, texts.enterFailed);
    else
        stepNumber = kStepReady;
}

// Builds the transfer plan from the device's answer. Version 0200 uses the fixed layout. Version
// 0288 takes start and length from the reply after checking that the image matches the active
// device. Any other version is refused.
void FlashOperations::ReadyStep(const TransferTexts& texts) {
    if (const auto failed = Exchange(dfu::kReady)) {
        Fail(*failed, step::kReady, kNotReady);
        return;
    }
    const DfuFrame& reply = link->replyBuffer;
    // Stored before any check, so a failed run still reports which protocol the device spoke.
    running->result.protocolVersion = GetLe16(reply, dfu::kVersionAt);
    const std::uint16_t protocolVersion = running->result.protocolVersion;
    link->plan.pageLength = GetLe32(reply, dfu::kPageLengthAt);
    deviceAppStart = GetLe32(reply, dfu::kAppStartAt);
    deviceAppLength = GetLe32(reply, dfu::kAppLengthAt);

    TransferPlan& plan = link->plan;
    if (protocolVersion == dfu::kVersion0200) {
        plan.pageLength = k0200PageLength;
        // The size is checked before the addresses are set, so a refused image leaves the zeroed
        // addresses that CheckSize wrote.
        if (!CheckSize(texts.sizeFor0200, k0200Largest)) return;
        plan.startAddress = k0200Start;
        plan.endAddress = k0200End;
    } else if (protocolVersion == dfu::kVersion0288) {
        const MatchResult match = MatchDevice(running->device.rom, running->device.finder.GetActiveIdentity());
        if (match.message) Tell(NoticeOf(*match.message));
        if (!match.matched) {
            // Any mismatch notice came from MatchDevice, so none is added here; the step fails as
            // a refused file.
            EndIn(Verdict::FileRefused, step::kReady);
            stepNumber = kStepFailed;
            return;
        }
        if (!CheckSize(texts.sizeFor0288, deviceAppLength)) return;
        plan.startAddress = deviceAppStart;
        // For example, a reported start of 0x08004000 with a length of 0x10000 gives an end of
        // 0x08014000.
        plan.endAddress = deviceAppStart + deviceAppLength;
    } else {
        Fail(Verdict::Refused, step::kReady, kUnsupported);
        return;
    }

    // A page layout that does not fit the package index or the image is refused
    // rather than read beyond the image.
    if (const auto refused = PlanPages(plan, running->device.rom.dataLength, plan.pageLength)) {
        // The refusal text from PlanPages becomes the notice.
        Fail(Verdict::Refused, step::kReady, refused->c_str());
        return;
    }
    // The plan's package count sizes the progress bar before StartStep shows it.
    running->events.ProgressRange(plan.totalPackages);
    stepNumber = kStepStart;
}

// Accepts a length from 1 up to largest inclusive. Against 0x1C800, a 0x1C800-byte image passes,
// while 0x1C801 or 0 fails. On refusal it clears the image length and the whole plan, turns Busy
// off and fails with FileRefused at the ready step.
bool FlashOperations::CheckSize(const char* sizeText, std::uint32_t largest) {
    const std::uint32_t dataLength = running->device.rom.dataLength;
    if (dataLength != 0 && dataLength <= largest) return true;
    TransferPlan& plan = link->plan;
    // With dataLength cleared, an Erase that follows without a new load has length 0 and fails
    // this check as well.
    running->device.rom.dataLength = 0;
    plan.startAddress = plan.endAddress = 0;
    plan.pageCount = 0;
    plan.packagesPerPage = 0;
    plan.totalPackages = 0;
    pageIndex = packageIndex = packetsSent = 0;
    running->events.Busy(false);
    Fail(Verdict::FileRefused, step::kReady, sizeText);
    return false;
}

void FlashOperations::StartStep() {
    if (const auto failed = Exchange(dfu::kStart)) {
        Fail(*failed, step::kStart, kStartFailed);
        return;
    }
    // The bar is shown only after the device accepts the start command.
    running->events.ProgressShown(true);
    stepNumber = kStepData;
}

// Sends one package per pass, the one at pageIndex and packageIndex, and expects ReplyTo(kData).
// packetsSent counts across pages and ends the data step when it reaches totalPackages. Otherwise
// the index moves to the next package or, after a page's last package, to package 0 of the next
// page. With 4 per page and 10 in all, the tenth reply arrives at page 2 package 1 and leads to
// Stop.
void FlashOperations::DataStep(const TransferTexts& texts) {
    // Read before the send, so ExchangeVerdict sees only this package's failures.
    const std::uint64_t failuresBefore = running->device.link.Tally().failures;
    const bool written = link->SendDataPackage(pageIndex, packageIndex);
    const std::uint8_t reply = written ? link->ReadReply() : dfu::kNoReply;
    if (reply != dfu::ReplyTo(dfu::kData)) {
        Fail(ExchangeVerdict(written, reply, running->device.link, failuresBefore), step::kData, texts.dataFailed);
        return;
    }
    ++packetsSent;
    // Adds the length of the package just acknowledged, as PackageLength gives it for that index.
    running->result.bytesMoved += PackageLength(link->plan, packageIndex);
    running->events.Progress(packetsSent, link->plan.totalPackages);
    if (packetsSent == link->plan.totalPackages) {
        stepNumber = kStepStop;
    } else if (packageIndex == link->plan.packagesPerPage - 1) {
        ++pageIndex;
        packageIndex = 0;
    } else {
        ++packageIndex;
    }
}

void FlashOperations::StopStep(const TransferTexts& texts) {
    if (const auto failed = Exchange(dfu::kStop)) {
        // A wrong answer to stop fails the transfer, whatever face its notice wears.
        Fail(*failed == Verdict::Refused ? Verdict::Failed : *failed, step::kStop, texts.stopFailed,
             texts.stopFailedCaption);
        return;
    }
    stepNumber = kStepDone;
    Tell(kCompleted, ":)");
    // On success the bar is hidden and then reset to zero.
    running->events.ProgressShown(false);
    running->events.Progress(0, link->plan.totalPackages);
}

// Switches the census device into download mode. The verdict starts as success when one device
// kind is present and NoDevice otherwise. Later failures replace it only while it still reads
// success, so the first failure stands. Cap-touch and LED-strip devices get the command with no
// reply read, followed by a wait; other devices must confirm it, or else the fallback report is
// written.
Result FlashOperations::EnterDownload(const FlashRequest& request, FlashDevice& device, FlashEvents& events) {
    Run run{request, device, events, {}};
    Begin(run);
    // Each failure below says so.
    if (TakeCensusDevice())
        EndIn(Verdict::Success, "");
    else
        EndIn(Verdict::NoDevice, step::kFind);
    // A settings read that went wrong names the failure when 16 cannot be sent after it.
    std::optional<Verdict> settingsFailure;
    // With options, a cap-touch device gets only the enter command and the run ends there. Devices
    // that are not LED strips first have their settings read and written back.
    if (request.options) {
        if (routes.capTouchCount != 0) {
            SendEnterAndWait();
            return End(run);
        }
        if (routes.ledStripCount == 0) {
            if (const auto failed = Exchange(dfu::kReadSettings)) {
                settingsFailure = failed;
            } else {
                // The two option bytes are set in the reply buffer just read, before the write
                // command goes out.
                link->replyBuffer[kOptionsByteA] = 0;
                link->replyBuffer[kOptionsByteB] = 3;
                // The device's answer to the write changes nothing here.
                if (link->SendCommand(dfu::kWriteSettings)) link->ReadReply();
            }
        }
    }
    if (routes.capTouchCount != 0 || routes.ledStripCount != 0) {
        SendEnterAndWait();
    } else if (const std::uint64_t before = device.link.Tally().failures; link->SendCommand(dfu::kEnterDownload)) {
        // The fallback report switches a device that did not confirm, which then counts as
        // not answered or refused unless the report cannot be written either.
        if (const std::uint8_t reply = link->ReadReply(); reply != dfu::ReplyTo(dfu::kEnterDownload)) {
            // Only a still-successful verdict is replaced, so a missing device reported earlier
            // stays reported.
            if (run.result.Succeeded()) EndIn(ExchangeVerdict(true, reply, device.link, before), step::kEnter);
            Tell(kFallbackAnnounced, ":(");
            WriteFallback(false);
        }
    } else {
        // A failed settings read is named at the settings step, ahead of the failed enter send
        // that followed it.
        if (run.result.Succeeded())
            EndIn(settingsFailure.value_or(ExchangeVerdict(false, dfu::kNoReply, device.link, before)),
                  settingsFailure ? step::kSettings : step::kEnter);
        Tell(kFallbackAnnounced, ":(");
        // Here the enter command could not be sent, and the fallback also goes out as an output
        // report before the frame write.
        WriteFallback(true);
    }
    return End(run);
}

// Sends enter-download without reading a reply, then sleeps kRestartWait. A failed send tells the
// operator and fails at the enter step, unless an earlier failure already stands.
void FlashOperations::SendEnterAndWait() {
    if (link->SendCommand(dfu::kEnterDownload)) {
        clock.sleep(kRestartWait);
    } else {
        Tell(kEnterFailed, ":(");
        if (running->result.Succeeded()) EndIn(Verdict::Failed, step::kEnter);
    }
}

// Looks up the device again, then writes kFallbackReport in a frame with a 100 ms limit. A failed
// write announces it once more and sets a verdict only while the run still reads success.
void FlashOperations::WriteFallback(bool setOutputFirst) {
    // Ticks ran while the announcement was open: the device may have gone or moved.
    const bool found = TakeCensusDevice();
    DfuFrame& frame = link->frameBuffer;
    frame.fill(0);
    // The frame is zeroed first, so bytes past the report are 0 rather than left over from an
    // earlier frame.
    std::copy(kFallbackReport.begin(), kFallbackReport.end(), frame.begin());
    if (setOutputFirst) running->device.link.SendOutputReport(kFallbackReport);
    // Read after the optional output report, so only the frame write's failure decides the
    // verdict.
    const std::uint64_t before = running->device.link.Tally().failures;
    if (!running->device.link.WriteReport(kFallbackTimeout, frame)) {
        Tell(kFallbackAnnounced, ":(");
        // The first failure stands: a device that did not answer 16 stays not answered.
        if (running->result.Succeeded()) {
            if (found)
                EndIn(ExchangeVerdict(false, dfu::kNoReply, running->device.link, before), step::kEnter);
            else
                EndIn(Verdict::NoDevice, step::kFind);
        }
    }
}

// Asks the device to load its factory settings, then sends write-settings and expects ReplyTo for
// each command. Any failure tells one notice. When no single device was found, it reports NoDevice
// at the find step instead of the exchange's verdict.
Result FlashOperations::RestoreDefaults(const FlashRequest& request, FlashDevice& device, FlashEvents& events) {
    Run run{request, device, events, {}};
    Begin(run);
    const bool found = TakeCensusDevice();
    auto fail = [&](Verdict verdict, const char* where, const char* text) {
        Tell(text, ":(");
        if (found)
            EndIn(verdict, where);
        else
            EndIn(Verdict::NoDevice, step::kFind);
    };
    if (const auto failed = Exchange(dfu::kLoadDefaults)) {
        fail(*failed, step::kDefaults, kDefaultsFailed);
    } else if (const std::uint64_t before = running->device.link.Tally().failures; !link->SendCommand(dfu::kWriteSettings)) {
        // The factory block in the reply goes back as the current settings.
        fail(ExchangeVerdict(false, dfu::kNoReply, running->device.link, before), step::kSettings, kRestoreFailed);
    } else if (const std::uint8_t reply = link->ReadReply(); reply != dfu::ReplyTo(dfu::kWriteSettings)) {
        fail(ExchangeVerdict(true, reply, running->device.link, before), step::kSettings, kRestoreFailed);
    } else {
        Tell(kRestored, ":)");
        EndIn(Verdict::Success, "");
    }
    return End(run);
}

}  // namespace orv::engine::flash
