// Flashwick's four device operations as calls: Download and Erase (both a transfer),
// EnterDownload (Connect) and RestoreDefaults (Default), over the HID link or the
// serial link of COM mode. Each takes a typed request and returns an engine::Result;
// notices, progress and the window's moments go through FlashEvents as they happen.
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

#include "engine/flash/flash_events.h"
#include "engine/result.h"
#include "link/download_link.h"
#include "link/hid_finder.h"
#include "link/hid_link.h"
#include "link/message_sink.h"
#include "link/reply_wait.h"
#include "link/serial_link.h"
#include "platform/platform.h"
#include "platform/serial_port.h"
#include "protocol/device_census.h"
#include "protocol/rom_image.h"
#include "protocol/sha256.h"

namespace orv::engine::flash {

// The steps a result may end in.
namespace step {
inline constexpr const char* kFile = "file";
inline constexpr const char* kFind = "find";
inline constexpr const char* kEnter = "enter";
inline constexpr const char* kReady = "ready";
inline constexpr const char* kStart = "start";
inline constexpr const char* kData = "data";
inline constexpr const char* kStop = "stop";
inline constexpr const char* kSettings = "settings";
inline constexpr const char* kDefaults = "defaults";
}  // namespace step

// What an operation works on: the USB link, the finder whose census and ActiveIdentity
// the device watch keeps, the counts of the last device check and the firmware image.
// All of it belongs to the caller for the whole run, and every call of one
// FlashOperations gets the same; watch ticks may run inside notices and serial waits
// and then change the census, the link and the finder's ActiveIdentity.
struct FlashDevice {
    HidLink& link;
    // Operations search on its census with finders of their own, which leave its
    // ActiveIdentity alone.
    HidFinder& finder;
    const DeviceCensus& census;
    RomImage& rom;
};

// A COM port: its name in the window ("COM3"), the device path it maps to and the
// Baudrate item.
struct SerialChoice {
    std::string portName;
    std::string path;
    int baudIndex = 7;
};

struct FlashRequest {
    // Download: the firmware file, loaded into the image first. Erase: the image's
    // size as last loaded. Both need a chosen file.
    std::string firmwarePath;
    bool firmwareChosen = false;
    // Download: when set, the file's bytes as loaded must have this SHA-256, or the
    // transfer ends as a refused file before its first frame.
    std::optional<Sha256> firmwareSha256;
    // Connect with Options: the Device restarts with its options bytes set.
    bool options = false;
    // COM mode when set; USB otherwise.
    std::optional<SerialChoice> serial;
    // Looked at before each exchange of a transfer; set: the operation ends cancelled.
    const std::atomic<bool>* cancel = nullptr;
};

// Loads a firmware file into the image as choosing it in a window does: FileRefused
// (step "file") when it cannot be read or is refused, Success otherwise.
Result LoadFirmware(RomImage& rom, const std::string& path, Events& events);

// The four operations as a front end calls them.
class Operations {
public:
    virtual ~Operations() = default;

    // Start-up: clear the report buffers and counters the transfers keep.
    virtual void ClearTransferState() = 0;
    virtual Result Download(const FlashRequest& request, FlashDevice& device, FlashEvents& events) = 0;
    virtual Result Erase(const FlashRequest& request, FlashDevice& device, FlashEvents& events) = 0;
    virtual Result EnterDownload(const FlashRequest& request, FlashDevice& device, FlashEvents& events) = 0;
    virtual Result RestoreDefaults(const FlashRequest& request, FlashDevice& device, FlashEvents& events) = 0;
    // Ends the receive thread and closes the COM port; nothing when it is not open.
    // A transfer waiting for a serial reply then ends with its own failure handling.
    virtual void StopSerialLink() = 0;
    virtual bool SerialLinkRunning() const = 0;
};

class FlashOperations : public Operations {
public:
    // fromOtherThreads: where the serial receive thread's boxes go (never blocks).
    FlashOperations(platform::Platform& platform, platform::SerialPorts& ports, MessageSink& fromOtherThreads,
                    ReplyWaiter& waiter);
    ~FlashOperations() override;

    void ClearTransferState() override;
    Result Download(const FlashRequest& request, FlashDevice& device, FlashEvents& events) override;
    Result Erase(const FlashRequest& request, FlashDevice& device, FlashEvents& events) override;
    Result EnterDownload(const FlashRequest& request, FlashDevice& device, FlashEvents& events) override;
    Result RestoreDefaults(const FlashRequest& request, FlashDevice& device, FlashEvents& events) override;
    void StopSerialLink() override;
    bool SerialLinkRunning() const override;

    // The plan of the last transfer (none before the first call) and the packages it sent.
    const TransferPlan* Plan() const { return link ? &link->plan : nullptr; }
    std::uint16_t PacketsSent() const { return packetsSent; }

private:
    // The texts and endings that differ between Download and Erase.
    struct TransferTexts;
    static const TransferTexts kDownloadTexts;
    static const TransferTexts kEraseTexts;

    // Boxes of the links: told to the running operation on the caller's thread, handed
    // on from other threads.
    class LinkMessages : public MessageSink {
    public:
        explicit LinkMessages(FlashOperations& operations, MessageSink& fromOtherThreads);
        void Show(const RomMessage& message) override;

    private:
        FlashOperations& operations;
        MessageSink& fromOtherThreads;
        std::thread::id callerThread;
    };

    // One operation's run: its request, device, events and the result it fills.
    struct Run {
        const FlashRequest& request;
        FlashDevice& device;
        FlashEvents& events;
        Result result;
    };

    // Starts a run: binds the link to the device on the first call.
    void Begin(Run& run);
    // Starts a Download or Erase: false, told and ended as a refused file, when no file
    // was chosen.
    bool BeginTransfer(Run& run);
    Result End(Run& run);

    void Transfer(Run& run, const TransferTexts& texts);
    void Tell(const Notice& notice);
    void Tell(const char* text, const char* caption, Notice::Face face = Notice::Face::Plain);
    // The verdict and step the running operation ends with, unless something later decides.
    void EndIn(Verdict verdict, const char* where);
    // Ends the operation with verdict in step, after telling text under caption.
    void Fail(Verdict verdict, const char* where, const char* text, const char* caption = ":(");
    // The verdict of an exchange that did not bring the expected reply.
    Verdict ExchangeVerdict(bool written, std::uint8_t reply, const HidLink& hid, std::uint64_t failuresBefore) const;
    // Sends code and reads the reply; the verdict when it went wrong.
    std::optional<Verdict> Exchange(std::uint8_t code);

    void UpdateRoutes();
    void TakeDownloadDevice();
    // False when the census holds no single kind of device.
    bool TakeCensusDevice();
    bool LoadForDownload();
    // False, told, when the request pins a SHA-256 the loaded file's bytes do not have.
    bool LoadedAsPinned();

    void EnterDownloadStep(const TransferTexts& texts);
    void ReadyStep(const TransferTexts& texts);
    bool CheckSize(const char* sizeText, std::uint32_t largest);
    void StartStep();
    void DataStep(const TransferTexts& texts);
    void StopStep(const TransferTexts& texts);

    // Sends 16 to a Cap-TouchScreen or LED Strip Controller, which restarts without
    // answering: give it a second.
    void SendEnterAndWait();
    void WriteFallback(bool setOutputFirst);

    platform::Clock& clock;
    ReplyWaiter& waiter;
    LinkMessages messages;
    SerialLink serial;
    DeviceCensus routes;
    std::optional<DownloadLink> link;
    Run* running = nullptr;
    bool fileReady = false;

    std::uint8_t stepNumber = 0;
    std::uint16_t pageIndex = 0;
    std::uint16_t packageIndex = 0;
    std::uint16_t packetsSent = 0;
    std::uint32_t deviceAppStart = 0;
    std::uint32_t deviceAppLength = 0;
};

}  // namespace orv::engine::flash
