#include "journal/operation_journal.h"

#include <unistd.h>

#include <climits>

namespace orv::journal {

namespace {

enum class Face { None, Smile, Frown };

Face FaceOf(const ShownMessage& message) {
    for (const std::string* text : {&message.caption, &message.text}) {
        if (text->find(":)") != std::string::npos) return Face::Smile;
        if (text->find(":(") != std::string::npos) return Face::Frown;
    }
    return Face::None;
}

// The face of the last box that wore one: an operation may show a ":)" box on the
// way (a loaded header) and end with a ":(" one.
Face LastFace(const ToldOperator& told) {
    for (auto it = told.messages.rbegin(); it != told.messages.rend(); ++it)
        if (const Face face = FaceOf(*it); face != Face::None) return face;
    return Face::None;
}

}  // namespace

Result Classify(const OperationFacts& facts, SuccessShown shown) {
    if (facts.operatorCancelled || facts.told.chooserCancelled) return Result::Cancelled;
    const Face face = LastFace(facts.told);
    const LinkTally& before = facts.linkBefore;
    const LinkTally& after = facts.linkAfter;
    const bool linkFailed = after.failures != before.failures;
    if (face == Face::Smile) return Result::Success;
    if (shown == SuccessShown::Silently && face == Face::None && !linkFailed && after.bytesMoved != before.bytesMoved)
        return Result::Success;
    if (linkFailed) {
        if (after.lastFailure == platform::HidStatus::Timeout) return Result::NotAnswered;
        return Result::Failed;  // unplugged, or the transfer itself failed
    }
    if (after.replies != before.replies) return Result::Refused;
    return Result::Failed;
}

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
        entry.message += notice.caption.empty() ? notice.text : notice.caption + ": " + notice.text;
    }
    if (entry.message.empty()) entry.message = std::move(message);
    entry.bytesMoved = result.bytesMoved;
    entry.firmware = std::move(firmware);
    return entry;
}

std::string ToldText(const ToldOperator& told) {
    std::string text;
    for (const ShownMessage& message : told.messages) {
        if (!text.empty()) text += '\n';
        text += message.caption.empty() ? message.text : message.caption + ": " + message.text;
    }
    return text;
}

std::string HostName() {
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
    if (!journal) return true;
    entry.program = station.program;
    entry.version = station.version;
    entry.station = station.host;
    entry.operatorId = operatorId;
    entry.role = role;
    entry.durationMs = (monotonic() - started).count();
    if (journal->Append(entry)) return true;
    anyFailed = true;
    if (!told && tell) {
        told = true;
        tell(std::string(kJournalNoticeText) + "\n\n" + journal->Problem());
    }
    return false;
}

OperationWatch::OperationWatch(OperationJournal& journal_, ToldOperator& told_, const HidLink& link_,
                               const char* operation_)
    : journal(journal_), told(told_), link(link_), operation(operation_), started(journal_.Now()) {
    told = {};
    facts.linkBefore = link.Tally();
}

void OperationWatch::Finish(const DeviceFacts& device, SuccessShown shown, std::optional<Result> result,
                            std::string message, std::optional<FirmwareFacts> firmware) {
    facts.told = told;
    facts.linkAfter = link.Tally();
    Entry entry;
    entry.operation = operation;
    entry.deviceKind = device.kind;
    entry.vendorProduct = device.vendorProduct;
    entry.instanceId = device.instanceId;
    entry.result = result ? *result : Classify(facts, shown);
    entry.message = told.messages.empty() ? std::move(message) : ToldText(told);
    entry.bytesMoved = facts.linkAfter.bytesMoved - facts.linkBefore.bytesMoved;
    entry.firmware = std::move(firmware);
    journal.Record(std::move(entry), started);
}

}  // namespace orv::journal
