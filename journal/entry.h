// One journal entry: who did what to which device, with which firmware, and how it
// ended. An entry never holds a password or a password hash.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/result.h"

namespace orv::journal {

// An entry's result is the operation's verdict, in the engine's one spelling.
using Result = engine::Verdict;
inline std::string_view ResultText(Result result) { return engine::VerdictText(result); }
inline std::optional<Result> ParseResult(std::string_view text) { return engine::ParseVerdict(text); }

// The operations, as the journal and the command line name them (former_names.h reads
// what an older version stored).
namespace operation {
inline constexpr const char* Connect = "connect";
inline constexpr const char* ParameterSave = "params set";
inline constexpr const char* ParameterDefault = "params default";
inline constexpr const char* ParameterSwitch = "params switch";
inline constexpr const char* RecordRead = "record read";
inline constexpr const char* RecordWrite = "record write";
inline constexpr const char* RecordFormat = "record format";
inline constexpr const char* LogCapture = "log capture";
inline constexpr const char* LogClear = "log clear";
inline constexpr const char* LedSet = "led set";
inline constexpr const char* EnterDownload = "enter-download";
inline constexpr const char* Download = "flash";
inline constexpr const char* Erase = "erase";
inline constexpr const char* Default = "default";
inline constexpr const char* StationUnit = "station unit";  // a unit's whole station job
}  // namespace operation

// The firmware file an operation wrote: its name (no folder), size, SHA-256 in lower
// case hex, and the header's fields as "name=value" pairs separated by "; ".
struct FirmwareFacts {
    std::string fileName;
    std::uint64_t size = 0;
    std::string sha256;
    std::string header;
};

// Where a station job's entry comes from: absent for every other entry. The step is
// absent on a unit's entry that passed, else the index of the step in the job.
struct StationFacts {
    std::string slot;  // the job's slot name, or the port path
    std::string portPath;
    std::string jobName;
    std::string jobSha256;  // of the job file's bytes, lower case hex
    std::string unitInstance;  // the unit's instance identifier when it was plugged in
    std::optional<std::uint64_t> step;
};

struct Entry {
    std::string id;       // unique over every station; made at append when empty
    std::string timeUtc;  // "YYYY-MM-DDTHH:MM:SS.mmmZ"; stamped at append when empty
    std::string program;
    std::string version;
    std::string station;  // host name
    std::string operatorId;  // empty when nobody is logged in
    std::string role;
    std::string deviceKind;  // the device catalog's name of the kind
    std::string vendorProduct;  // "vvvv:pppp", lower case hex
    std::string instanceId;
    std::string operation;
    std::optional<FirmwareFacts> firmware;
    Result result = Result::Failed;
    std::string message;  // the text shown to the operator, if any
    std::int64_t durationMs = 0;
    std::uint64_t bytesMoved = 0;
    std::optional<StationFacts> stationJob;
};

}  // namespace orv::journal
