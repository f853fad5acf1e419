// The three operations every download sequence is built from: SendCommand,
// SendDataPackage and ReadReply, with the choice of link (USB HidLink or the serial
// link) each frame takes. Owns the outgoing frame, the last reply and the plan.
#pragma once

#include <chrono>
#include <cstdint>

#include "link/hid_link.h"
#include "protocol/device_census.h"
#include "protocol/dfu_frame.h"
#include "link/message_sink.h"
#include "link/reply_wait.h"
#include "link/serial_link.h"
#include "protocol/transfer_plan.h"
#include "protocol/rom_image.h"

namespace orv {

enum class Route { Hid, Serial, None };

// The link choice table.
Route CommandRoute(const DeviceCensus& census, bool serialRunning);
Route DataRoute(const DeviceCensus& census, bool serialRunning);
Route ReplyRoute(const DeviceCensus& census, bool serialRunning);

inline constexpr std::chrono::milliseconds kUsbTimeout{800};
inline constexpr std::chrono::milliseconds kSerialReplyTimeout{3500};

class DownloadLink {
public:
    DownloadLink(HidLink& hid, SerialLink& serial, const DeviceCensus& census, const RomImage& rom,
                 MessageSink& messages, ReplyWaiter& waiter);

    // True when the frame was written, or when no link applies.
    bool SendCommand(std::uint8_t code);
    // True when the package was written; an index outside the plan writes nothing.
    bool SendDataPackage(std::uint16_t page, std::uint16_t package);
    // The reply code, or dfu::kNoReply when no valid reply arrived.
    std::uint8_t ReadReply();

    TransferPlan plan;
    DfuFrame frameBuffer{};
    DfuFrame replyBuffer{};

private:
    bool Write(Route route);

    HidLink& hid;
    SerialLink& serial;
    const DeviceCensus& census;
    const RomImage& rom;
    MessageSink& messages;
    ReplyWaiter& waiter;
};

}  // namespace orv
