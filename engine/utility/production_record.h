// The production record kept on a controller: Read, Record (written with the login's
// staff and customer) and Format, each one run of the record exchange (ready, two
// openings, unlock, the pieces, closing, final frame).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/events.h"
#include "engine/result.h"
#include "engine/utility/controller.h"
#include "platform/clock.h"
#include "protocol/record_data.h"

namespace orv::engine {

enum class RecordOperation { Read, Record, Format };

struct RecordRequest {
    RecordOperation operation = RecordOperation::Read;
    std::string staff;
    std::string customer;
    std::optional<std::array<std::uint8_t, 8>> adapterAddress;  // the station's, when it has one
    // Whether the outcome is told ("Read Success  :)"); the Administrator's login formats
    // without telling.
    bool tellOutcome = true;
    // Given the record read back and its check before the run closes (the window shows
    // its lines).
    std::function<void(const utility::ProductionRecord&, std::uint8_t valid)> readBack;
};

struct RecordResult {
    Result result;
    std::optional<utility::ProductionRecord> record;  // the record read back
    std::uint8_t valid = 0;                            // its consistency check
    std::uint32_t pieceCount = 0;
    std::uint32_t lastPieceLength = 0;
};

inline constexpr std::size_t kRecordWorkingAreaSize = 2048;
inline constexpr std::uint32_t kRecordPieceSize = 55;
inline constexpr std::chrono::milliseconds kRecordPieceSendTimeout{100};
inline constexpr std::chrono::milliseconds kRecordPieceReplyTimeout{3000};

// What Format tells.
inline constexpr const char* kFormatSuccess = "Format Success  :)";
inline constexpr const char* kFormatFailed = "Format Failed  :(  \r\nPlease Retry~";

RecordResult RunRecord(utility::Controller& controller, platform::Clock& clock, const RecordRequest& request,
                       Events& events);

}  // namespace orv::engine
