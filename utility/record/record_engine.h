// The production record panel: RunRecordEngine with Read, Record and Format, the
// "Read" 1107, "Record" 1108 and "Format" 1109 buttons, and the six record lines.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "link/hid_link.h"
#include "platform/clock.h"
#include "ui/dialog/dialog_view.h"
#include "utility/ledbench/frame_port.h"
#include "protocol/record_data.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"

namespace orv::utility {

enum class RecordOperation { Read, Record, Format };

class RecordEngine {
public:
    static constexpr std::size_t kWorkingAreaSize = 2048;
    static constexpr std::uint32_t kPieceSize = 55;
    static constexpr std::chrono::milliseconds kPieceSendTimeout{100};
    static constexpr std::chrono::milliseconds kPieceReplyTimeout{3000};

    // connect runs the dialog's Connect. The Customer and Staff texts come from members.
    RecordEngine(ui::DialogView& view, HidLink& link, FramePort& frames, const DeviceState& state,
                 const DialogMembers& members, platform::Clock& clock, std::function<void()> connect);

    // Start-up: engine state 0 and the working area filled with 0xFF.
    void Reset();
    // 1 on success, 0 on failure.
    std::uint8_t RunRecordEngine(RecordOperation operation);
    // What the Format button tells; the Administrator's login formats without telling.
    static constexpr const char* kFormatSuccess = "Format Success  :)";
    static constexpr const char* kFormatFailed = "Format Failed  :(  \r\nPlease Retry~";
    // 1 when the last run ended with the final frame sent, else 0.
    std::uint8_t LastResult() const { return result; }

    // The three buttons: Connect, run, and the result's message.
    void OnRead();
    void OnRecord();
    void OnFormat();

    // The last record read and its check; kept until the next read completes.
    const ProductionRecord& RecordCopy() const { return recordCopy; }
    std::uint8_t RecordValid() const { return recordValid; }
    std::uint32_t PieceCount() const { return pieceCount; }
    std::uint32_t LastPieceLength() const { return lastPieceLength; }

private:
    enum State : std::uint8_t {
        Ready = 0, OpenOne = 1, OpenTwo = 2, Unlock = 4, ReadPieces = 5, WritePieces = 6, Closing = 7, Final = 8,
    };
    using Next = std::optional<State>;  // nullopt stops the run

    Next Step(RecordOperation operation);
    Next SendReady();
    Next SendOpening(std::uint8_t code, std::uint8_t expected, State next);
    Next SendUnlock();
    Next ReadAllPieces(RecordOperation operation);
    Next WriteAllPieces(RecordOperation operation);
    Next SendFinal();

    std::uint32_t PieceLength(std::uint32_t index) const;
    // A piece request on a frame of 0xFF bytes; true when its reply echoes it.
    bool ExchangePiece(std::uint8_t code, std::uint32_t index);
    void FillRecord();
    void ShowRecord();
    void Report(std::uint8_t result, const char* success, const char* failureText, const char* failure);

    ui::DialogView& view;
    HidLink& link;
    FramePort& frames;
    const DeviceState& state;
    const DialogMembers& members;
    platform::Clock& clock;
    std::function<void()> connect;

    State engineState = Ready;
    std::uint32_t recordLength = 0;
    std::array<std::uint32_t, 4> challenges{};
    std::uint32_t pieceCount = 0;
    std::uint32_t lastPieceLength = 0;
    std::array<std::uint8_t, kWorkingAreaSize> workingArea{};
    ProductionRecord recordCopy;
    std::uint8_t recordValid = 0;
    bool written = false;
    std::uint8_t result = 0;
    platform::LocalTime unlockTime;
};

}  // namespace orv::utility
