/*
 * Turns a finished operation's typed result into a journal entry, then has OperationJournal fill
 * in the station, operator and duration and append it. A failed append marks the run as failed and
 * tells the operator through the notice callback at most once.
 */
#include "journal/operation_journal.h"

#include <unistd.h>

#include <climits>

namespace orv::journal {

Entry EntryOf(const engine::Result& result, const char* operation, const DeviceFacts& device,
              std::optional<FirmwareFacts> firmware, std::string message) {
    Entry entry;
    entry.operation = operation;
    entry.deviceKind = device.kind;
    entry.vendorProduct = device.vendorProduct;
    entry.instanceId = device.instanceId;
    entry.result = result.verdict;
    for (const engine::Notice& notice : result.told) {
        if (!entry.message.empty()) entry.message += '\n';
        // A notice without a caption contributes only its text, so "caption: " never appears
        // empty.
        entry.message += notice.caption.empty() ? notice.text : notice.caption + ": " + notice.text;
    }
    if (entry.message.empty()) entry.message = std::move(message);
    entry.bytesMoved = result.bytesMoved;
    entry.firmware = std::move(firmware);
    return entry;
}

std::string HostName() {
    // The buffer is zero-filled and one byte longer than the size passed, so the name stays
    // terminated even if gethostname truncates it.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

OperationJournal::OperationJournal(Journal* journal_, Station station_,
                                   std::function<std::chrono::milliseconds()> monotonic_)
    : journal(journal_), station(std::move(station_)), monotonic(std::move(monotonic_)) {}

void OperationJournal::SetNotice(std::function<void(const std::string&)> tell_) { tell = std::move(tell_); }

void OperationJournal::SetOperator(std::string id, std::string role_) {
    operatorId = std::move(id);
    role = std::move(role_);
}

bool OperationJournal::Record(Entry entry, std::chrono::milliseconds started) {
    // Without a journal, nothing is written, the call reports success and AnyFailed stays false.
    if (!journal) return true;
    entry.program = station.program;
    entry.version = station.version;
    entry.station = station.host;
    entry.operatorId = operatorId;
    entry.role = role;
    // Started 1200 ms and now 1450 ms on the monotonic clock gives 250.
    entry.durationMs = (monotonic() - started).count();
    if (journal->Append(entry)) return true;
    anyFailed = true;
    // If no notice function is set at the first failure, told stays false, so a later failure can
    // still tell.
    if (!told && tell) {
        told = true;
        tell(std::string(kJournalNoticeText) + "\n\n" + journal->Problem());
    }
    return false;
}

}  // namespace orv::journal
