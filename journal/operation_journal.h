// The dialog logic's side of the journal: the station's facts and the logged-in
// operator, one entry per finished operation, and the once-only notice when the
// journal cannot be written. An operation never waits for or fails on the journal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/result.h"
#include "journal/journal.h"

namespace orv::journal {

inline constexpr const char* kJournalNoticeCaption = "Journal";
// Told once per run, with the journal's reason appended.
inline constexpr const char* kJournalNoticeText =
    "The traceability journal cannot be written; operations go on without it.";

struct Station {
    std::string program;
    std::string version;
    std::string host;
};

// The station's host name (gethostname).
std::string HostName();

// What a dialog is given of the station beyond its devices: the journal it writes
// (null: none), the station's facts for each entry, and the doctor's summary shown when
// nothing was found for lack of permission (empty function: none).
struct StationHooks {
    Journal* journal = nullptr;
    Station station;
    std::function<std::string()> doctorSummary;
};

// This build's version, for the entries.
inline constexpr const char* kProgramVersion = ORV_VERSION;

struct DeviceFacts {
    std::string kind;
    std::string vendorProduct;  // "vvvv:pppp"
    std::string instanceId;
};

// The entry of one operation, all from its typed result: the verdict, what the operator
// was told (one notice per line as "caption: text"; message when nothing was told), the
// bytes moved. The station, operator and duration are filled in by Record.
Entry EntryOf(const engine::Result& result, const char* operation, const DeviceFacts& device,
              std::optional<FirmwareFacts> firmware = std::nullopt, std::string message = {});

class OperationJournal {
public:
    // journal may be null: nothing is written.
    OperationJournal(Journal* journal, Station station, std::function<std::chrono::milliseconds()> monotonic);

    // How the dialog tells its operator that the journal cannot be written.
    void SetNotice(std::function<void(const std::string&)> tell);
    void SetOperator(std::string id, std::string role);

    // Appends the entry after filling in the station, operator and duration from
    // started; false when it could not be written (told once per run).
    bool Record(Entry entry, std::chrono::milliseconds started);

    std::chrono::milliseconds Now() const { return monotonic(); }
    // Whether any append of this run failed (the command line's --require-journal).
    bool AnyFailed() const { return anyFailed; }

private:
    Journal* journal;
    Station station;
    std::function<std::chrono::milliseconds()> monotonic;
    std::function<void(const std::string&)> tell;
    std::string operatorId;
    std::string role;
    bool anyFailed = false;
    bool told = false;
};

}  // namespace orv::journal
