/*
 * Chooses from the device census whether each message kind goes over HID, the serial link, or
 * nowhere, builds frames into frameBuffer and writes them. SendCommand hands the command builder
 * replyBuffer as the last ReadReply left it.
 */
#include "link/download_link.h"

#include <algorithm>

namespace orv {

Route CommandRoute(const DeviceCensus& c, bool serialRunning) {
    // HID carries commands when exactly one device of any of these four kinds is present; two of
    // one kind do not qualify.
    if (c.deviceCount == 1 || c.downloadCount == 1 || c.capTouchCount == 1 || c.ledStripCount == 1)
        return Route::Hid;
    return serialRunning ? Route::Serial : Route::None;
}

Route DataRoute(const DeviceCensus& c, bool serialRunning) {
    if (c.downloadCount == 1) return Route::Hid;
    return serialRunning ? Route::Serial : Route::None;
}

Route ReplyRoute(const DeviceCensus& c, bool serialRunning) {
    if (c.deviceCount == 1 || c.downloadCount == 1) return Route::Hid;
    return serialRunning ? Route::Serial : Route::None;
}

DownloadLink::DownloadLink(HidLink& hid_, SerialLink& serial_, const DeviceCensus& census_,
                           const RomImage& rom_, MessageSink& messages_, ReplyWaiter& waiter_)
    : hid(hid_), serial(serial_), census(census_), rom(rom_), messages(messages_), waiter(waiter_) {}

// Route::None writes nothing yet reports success; the following reply read then returns
// dfu::kNoReply.
bool DownloadLink::Write(Route route) {
    switch (route) {
    case Route::Hid:
        return hid.WriteReport(kUsbTimeout, frameBuffer);
    case Route::Serial:
        serial.PrepareForReply();
        return serial.SerialWrite(frameBuffer.data(), frameBuffer.size());
    case Route::None:
        break;
    }
    return true;
}

bool DownloadLink::SendCommand(std::uint8_t code) {
    BuildCommandFrame(code, census, replyBuffer, rom.dataLength, plan, frameBuffer);
    // The start frame's echo bytes are given to the serial link before the frame is written.
    if (code == dfu::kStart) {
        StartEcho echo;
        std::copy_n(frameBuffer.begin() + dfu::kStartEchoAt, echo.size(), echo.begin());
        serial.SetStartEcho(echo);
    }
    return Write(CommandRoute(census, serial.Running()));
}

bool DownloadLink::SendDataPackage(std::uint16_t page, std::uint16_t package) {
    // The page is checked before the package within it, each with its own message; nothing is
    // written on either failure.
    if (page >= plan.pageCount) {
        messages.Show({"Data overflow error 2!!!", ":(", MessageIcon::None});
        return false;
    }
    if (!PackageFits(plan, page, package)) {
        messages.Show({"Data overflow error 1!!!", ":(", MessageIcon::None});
        return false;
    }
    BuildDataPackage(page, package, plan, rom, frameBuffer);
    return Write(DataRoute(census, serial.Running()));
}

std::uint8_t DownloadLink::ReadReply() {
    // Clearing first leaves zeros rather than the previous reply when a route yields no bytes.
    replyBuffer.fill(0);
    switch (ReplyRoute(census, serial.Running())) {
    case Route::Hid:
        if (!hid.ReadReport(kUsbTimeout, replyBuffer)) {
            // The link hands back its last good bytes; a failed read leaves none here.
            replyBuffer.fill(0);
            messages.Show({"Receive USB data timeout!!!", "Error", MessageIcon::Warning});
            return dfu::kNoReply;
        }
        break;
    case Route::Serial:
        if (waiter.Wait(serial.Event(), kSerialReplyTimeout) == WaitResult::TimedOut) {
            messages.Show({"Receive COM data timeout!!!", "Error", MessageIcon::Warning});
        }
        // A frame the receive thread placed counts however the wait ended.
        replyBuffer = serial.Reply();
        break;
    case Route::None:
        return dfu::kNoReply;
    }
    return CheckReply(replyBuffer);
}

}  // namespace orv
