// The production record panel: the "Read" 1107, "Record" 1108 and "Format" 1109
// buttons over the engine's record run, and the six record lines.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/utility/production_record.h"
#include "link/hid_link.h"
#include "platform/clock.h"
#include "ui/dialog/dialog_view.h"
#include "utility/shell/device_state.h"
#include "utility/shell/dialog_members.h"
#include "utility/shell/window_events.h"

namespace orv::utility {

using engine::RecordOperation;

class RecordEngine {
public:
    // connect runs the dialog's Connect and gives its result. The Customer and Staff
    // texts come from members.
    RecordEngine(ui::DialogView& view, HidLink& link, FramePort& frames, const DeviceState& state,
                 const DialogMembers& members, platform::Clock& clock, std::function<engine::Result()> connect);

    // One run without its outcome's box: 1 on success, 0 on failure.
    std::uint8_t RunRecordEngine(RecordOperation operation);
    // 1 when the last run ended with the final frame sent, else 0.
    std::uint8_t LastResult() const { return last.result.Succeeded() ? 1 : 0; }
    const engine::Result& LastOutcome() const { return last.result; }

    // The three buttons: Connect, run, and the outcome's box; the Administrator's Format
    // tells nothing.
    engine::Result OnRead();
    engine::Result OnRecord();
    engine::Result OnFormat();

    // The last record read and its check; kept until the next read completes.
    const ProductionRecord& RecordCopy() const { return recordCopy; }
    std::uint8_t RecordValid() const { return recordValid; }
    std::uint32_t PieceCount() const { return last.pieceCount; }
    std::uint32_t LastPieceLength() const { return last.lastPieceLength; }

private:
    engine::Result Run(RecordOperation operation, bool tellOutcome);
    // A button: Connect, then the run.
    engine::Result Button(RecordOperation operation, bool tellOutcome);
    void ShowRecord(const ProductionRecord& record, std::uint8_t valid);

    ui::DialogView& view;
    WindowEvents events;
    HidLink& link;
    FramePort& frames;
    const DeviceState& state;
    const DialogMembers& members;
    platform::Clock& clock;
    std::function<engine::Result()> connect;

    engine::RecordResult last;
    ProductionRecord recordCopy;
    std::uint8_t recordValid = 0;
};

}  // namespace orv::utility
