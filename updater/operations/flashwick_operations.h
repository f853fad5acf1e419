// Flashwick's four device operations: Download, Erase (both through RunTransfer),
// Connect (EnterDownloadMode) and Default (RestoreDefaults), over the HID link or, in
// COM mode, the serial link they open.
//
// The HID link: every search of the device watch clears the link's connected flag,
// so after a tick the link is usually marked closed even though the row that took a
// device left its handles open. Before each exchange that may follow a tick (the
// start of an operation, every step of a transfer but a data package, the fallback
// after its announcement) the operation takes the device it is for again with that
// device's own search. It never writes through a link left on some other device:
// without a device the census names, the link stays closed and writes fail.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/serial_port.h"
#include "link/download_link.h"
#include "protocol/ini_file.h"
#include "link/message_sink.h"
#include "link/reply_wait.h"
#include "link/serial_link.h"
#include "updater/shell/download_operations.h"

namespace orv::updater {

// The texts and endings that differ between Download and Erase.
struct TransferTexts {
    const char* enterFailed;
    const char* sizeFor0200;
    const char* sizeFor0288;
    const char* dataFailed;
    const char* stopFailed;
    const char* stopFailedCaption;
    const char* tooMany;
    bool hidesProgressAfter;  // Download hides the bar after the loop, Erase leaves it
};

// How the last operation ended, for a caller without a window to read the boxes.
enum class OperationOutcome {
    None,         // no operation ran yet
    Succeeded,
    Failed,       // a step failed or the device stopped answering
    NoDevice,     // nothing to work on, or too many devices
    FileRefused,  // the firmware file was not loaded or was refused
    Cancelled,    // the cancel request stopped a transfer between two exchanges
};

extern const TransferTexts kDownloadTexts;
extern const TransferTexts kEraseTexts;

class FlashwickOperations : public DownloadOperations {
public:
    // view: the dialog's window, for the links' boxes shown on this thread;
    // fromOtherThreads: where the serial receive thread's boxes go (never blocks);
    // waiter: the serial reply wait; settingsPath: the settings file with COM_PORTS.
    FlashwickOperations(platform::Platform& platform, platform::SerialPorts& ports, UpdaterView& view,
                        MessageSink& fromOtherThreads, ReplyWaiter& waiter,
                        std::string settingsPath = kSettingsFileName);
    ~FlashwickOperations() override;

    void ClearTransferState() override;
    void RunDownload(OperationContext& context) override;
    void RunErase(OperationContext& context) override;
    void EnterDownloadMode(OperationContext& context) override;
    void RestoreDefaults(OperationContext& context) override;
    void StopSerialLink() override;
    bool SerialLinkRunning() const override;

    void RunTransfer(OperationContext& context, const TransferTexts& texts);

    OperationOutcome LastOutcome() const { return outcome; }
    bool LastCancelled() const override { return outcome == OperationOutcome::Cancelled; }
    // A transfer looks at the flag before each exchange and stops when it is set;
    // nullptr (the windows): never.
    void SetCancelRequest(const std::atomic<bool>* flag) { cancelRequest = flag; }

    // The values of the last READY reply and the plan of the last transfer.
    std::uint16_t ProtocolVersion() const { return protocolVersion; }
    const TransferPlan* Plan() const { return link ? &link->plan : nullptr; }
    std::uint16_t PacketsSent() const { return packetsSent; }

private:
    // Boxes of the links: shown at once on the window's thread, handed on otherwise.
    class ThreadMessages : public MessageSink {
    public:
        ThreadMessages(UpdaterView& view, MessageSink& fromOtherThreads);
        void Show(const RomMessage& message) override;

    private:
        UpdaterView& view;
        MessageSink& fromOtherThreads;
        std::thread::id windowThread;
    };

    DownloadLink& Link(OperationContext& context);
    // The counts the links choose by: the census in USB mode; none in COM mode, where
    // every frame is for the serial link.
    void UpdateRoutes(const OperationContext& context);
    void TakeDownloadDevice(OperationContext& context);
    void TakeCensusDevice(OperationContext& context);
    void OpenSerial(OperationContext& context);
    bool LoadForDownload(OperationContext& context);

    void EnterDownloadStep(OperationContext& context, const TransferTexts& texts);
    void ReadyStep(OperationContext& context, const TransferTexts& texts);
    bool CheckSize(OperationContext& context, const char* sizeText, std::uint32_t largest);
    void StartStep(OperationContext& context);
    void DataStep(OperationContext& context, const TransferTexts& texts);
    void StopStep(OperationContext& context, const TransferTexts& texts);
    void Fail(OperationContext& context, const char* text, const char* caption = ":(");

    // Sends 16 to a Cap-TouchScreen or LED Strip Controller, which restarts without
    // answering: give it a second.
    void SendEnterAndWait(OperationContext& context);
    void WriteFallback(OperationContext& context, bool setOutputFirst);

    platform::Clock& clock;
    ThreadMessages messages;
    SerialLink serial;
    ReplyWaiter& waiter;
    std::string settingsPath;
    DeviceCensus routes;
    std::optional<DownloadLink> link;
    const std::atomic<bool>* cancelRequest = nullptr;
    OperationOutcome outcome = OperationOutcome::None;

    std::uint8_t step = 0;
    std::uint16_t pageIndex = 0;
    std::uint16_t packageIndex = 0;
    std::uint16_t packetsSent = 0;
    std::uint16_t protocolVersion = 0;
    std::uint32_t deviceAppStart = 0;
    std::uint32_t deviceAppLength = 0;
};

}  // namespace orv::updater
