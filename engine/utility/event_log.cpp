/*
 * Pulls the touch controller's event log piece by piece into a buffer and a file, erases it, or
 * turns a stored log file into a hex dump and a record list. Each operation builds its Result
 * through the local Run, which tells every notice to Events and keeps it in told, in the order
 * told. Capture and Clear hold the frame port's exclusive lock while they send, and both report
 * the bytes the link moved during the operation.
 */
#include "engine/utility/event_log.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <span>

#include "engine/utility/command.h"
#include "protocol/diagnose_format.h"
#include "protocol/log_pieces.h"

namespace orv::engine {

namespace {

using Face = Notice::Face;

constexpr const char* kWarning = "Warning :(";
constexpr const char* kCreateFailed =
    "Create file failed, please try to open the software with administrator privileges!";
constexpr const char* kOperationFailed = "Operation Failed :(";
constexpr const char* kRecordDoneText =
    "Log Record Finshed  :) \r\nPlease Check The Log File On The Same Directory :)";
constexpr const char* kRecordDone = "Log Record Finshed  :)";
constexpr const char* kRecordIncomplete = "Log Record Incomplete  :(";
constexpr const char* kClearFailedText = "Clear Log Failed  :(  \r\nPlease Connect Device First~";
constexpr const char* kClearFailed = "Clear Log  Failed  :(";
constexpr const char* kClearDone = "Clear Log Successed  :)";
constexpr const char* kDiagnoseDoneText =
    "Log Record Diagnose Finshed  :) \r\nPlease Check The Log Diagnose File On The Same Directory :)";
constexpr const char* kDiagnoseDone = "Log Record Diagnose Finshed  :)";

// The total piece count over all blocks, named in the incomplete notice.
constexpr int kLogPieces = utility::kLogBlocks * utility::kLogPiecesPerBlock;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::string IncompleteText(int missing) {
    return "Log Record Incomplete  :( \r\n" + std::to_string(missing) + " of the " + std::to_string(kLogPieces) +
           " log pieces were not received;\r\nthe log file holds zeros or earlier bytes in their place.";
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Up to kLogSize bytes of path, the rest zero; nothing when it cannot be opened or read.
std::optional<utility::LogBuffer> ReadLogBytes(const std::string& path) {
    // The unique_ptr closes the file on every return path.
    const File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    utility::LogBuffer bytes{};
    // fread stops at end of file without setting an error, so a short file is still taken.
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // A directory opens on this platform but cannot be read: it is no log file.
    if (got < bytes.size() && std::ferror(file.get())) return std::nullopt;
    return bytes;
}

// An operation's result as it is told: the notice goes to the operator and into told.
struct Run {
    Events& events;
    Result result;

    // Tells the operator first, then keeps a copy, so told lists the notices in the order shown.
    void Tell(std::string text, std::string caption, Face face) {
        Notice notice{std::move(text), std::move(caption), face};
        events.Tell(notice);
        result.told.push_back(std::move(notice));
    }
    // The default empty step marks success; failures and cancels pass the step that ended them.
    void End(Verdict verdict, std::string step = {}) {
        result.verdict = verdict;
        result.step = std::move(step);
    }
    // Replaces the file at path; false, after saying why, when it could not be written.
    bool Write(platform::Files& files, const std::string& path, std::span<const std::uint8_t> bytes) {
        // Any outcome other than Written ends the operation as Failed at step file, with the
        // write's error text in the notice.
        const platform::FileWrite written = files.replaceFile(path, bytes);
        if (written.outcome == platform::FileWrite::Outcome::Written) return true;
        Tell(std::string(kCreateFailed) + "\r\n" + written.error, kOperationFailed, Face::Information);
        End(Verdict::Failed, "file");
        return false;
    }
};

}  // namespace

Notice SaveCancelledNotice() { return {"Please save as valid path!!!", kWarning, Face::Warning}; }
Notice LoadCancelledNotice() { return {"Please load valid file!!!", kWarning, Face::Warning}; }

std::string LogDumpPath(const std::string& logPath) { return logPath + ".TXT"; }
std::string LogRecordsPath(const std::string& logPath) { return logPath + ".Diagnose"; }

LogCaptureResult CaptureEventLog(utility::Controller& controller, platform::Files& files, utility::LogBuffer& log,
                                 const ChooseLogPath& choosePath, Events& events) {
    // Starts as NoDevice at step connect, which is what an LED controller gets back, with nothing
    // told.
    Run run{events, {Verdict::NoDevice, "connect", {}, 0, 0}};
    if (!controller.Touch()) return {run.result, 0};
    // Tallied before the reads so bytesMoved counts only this capture's traffic.
    const std::uint64_t before = controller.link.Tally().bytesMoved;
    int missing = 0;
    Verdict pieces = Verdict::Success;
    {
        const auto exclusive = controller.frames.Exclusive();  // a running chase waits for the capture
        for (int block = 0; block < utility::kLogBlocks; ++block) {
            for (int piece = 0; piece < utility::kLogPiecesPerBlock; ++piece) {
                const std::size_t length = utility::LogPieceLength(piece);
                // A piece is addressed by the block number as two bytes, low byte first, then the
                // piece index and its length.
                const std::array<std::uint8_t, 4> parameters = {
                    static_cast<std::uint8_t>(block & 0xFF), static_cast<std::uint8_t>(block >> 8),
                    static_cast<std::uint8_t>(piece), static_cast<std::uint8_t>(length)};
                const CommandReply reply = SendCommand(controller, utility::kLogCommand, parameters);
                // Comparing the optional with the expected status is false both when no report
                // came and when it carried another status.
                if (reply.status != utility::kLogPieceStatus) {
                    ++missing;  // its bytes keep what they held
                    // The first missing piece tells why (an unanswered one closes the link, so
                    // every later frame fails): not sent, not answered, or answered without it.
                    const Verdict verdict = VerdictOf(reply, controller.link);
                    // Only the first missing piece sets pieces; an answered reply with the wrong
                    // status is Success to VerdictOf, so it becomes Refused.
                    if (pieces == Verdict::Success) pieces = verdict == Verdict::Success ? Verdict::Refused : verdict;
                    continue;
                }
                // The piece's bytes sit at kLogPieceReplyOffset in the reply frame and land at
                // that piece's place in log.
                std::copy_n(controller.frames.replyFrame.begin() + utility::kLogPieceReplyOffset, length,
                            log.begin() + static_cast<std::ptrdiff_t>(utility::LogPieceOffset(block, piece)));
            }
        }
    }
    run.result.bytesMoved = controller.link.Tally().bytesMoved - before;

    // The path is asked for only after every piece was tried; a cancel leaves the pieces in log
    // but writes no file.
    const std::optional<std::string> path = choosePath();
    if (!path) {
        const Notice cancelled = SaveCancelledNotice();
        run.Tell(cancelled.text, cancelled.caption, cancelled.face);
        run.End(Verdict::Cancelled, "file");
        return {run.result, missing};
    }
    // A failed write has already told its box and ended the run; the missing count still goes
    // back.
    if (!run.Write(files, *path, utility::EncodeLogFile(log))) return {run.result, missing};
    // Example: with 2 pieces missing the file is still written, a warning names the count, and the
    // verdict is that of the first missing piece at step data.
    if (missing > 0) {
        run.Tell(IncompleteText(missing), kRecordIncomplete, Face::Warning);
        run.End(pieces, "data");
    } else {
        run.Tell(kRecordDoneText, kRecordDone, Face::Information);
        run.End(Verdict::Success);
    }
    return {run.result, missing};
}

Result ClearEventLog(utility::Controller& controller, Events& events) {
    // The same NoDevice start as Capture, returned untold for an LED controller.
    Run run{events, {Verdict::NoDevice, "connect", {}, 0, 0}};
    if (!controller.Touch()) return run.result;
    const std::uint64_t before = controller.link.Tally().bytesMoved;
    // Held until the function returns, over the send and the reply read.
    const auto exclusive = controller.frames.Exclusive();
    const std::array<std::uint8_t, 4> clearAll = {utility::kLogClearParameter, utility::kLogClearParameter,
                                                   utility::kLogClearParameter, utility::kLogClearParameter};
    const CommandReply reply = SendCommand(controller, utility::kLogCommand, clearAll);
    const Verdict verdict = VerdictOf(reply, controller.link);
    // Success leaves the step empty; any other verdict names clear.
    run.End(verdict, verdict == Verdict::Success ? "" : "clear");
    // An unanswered clear is not told, as the window never told it.
    if (!reply.sent)
        run.Tell(kClearFailedText, kClearFailed, Face::Information);
    else if (verdict == Verdict::Success)
        run.Tell(kClearDone, kClearDone, Face::Information);
    run.result.bytesMoved = controller.link.Tally().bytesMoved - before;
    return run.result;
}

Result DiagnoseEventLog(platform::Files& files, const std::string& path, Events& events) {
    // Starts as FileRefused at step file, returned with nothing told when the file cannot be read
    // or lacks the marker.
    Run run{events, {Verdict::FileRefused, "file", {}, 0, 0}};
    const std::optional<utility::LogBuffer> stored = ReadLogBytes(path);
    if (!stored) return run.result;
    // The marker is checked on the decoded bytes, not on the stored ones.
    const utility::LogBuffer log = utility::DecodeLogFile(*stored);
    if (!utility::BeginsWithMarker(log)) return run.result;
    // A failed dump has told its box and set Failed at step file; dumped keeps the later success
    // from overwriting that.
    const bool dumped = run.Write(files, LogDumpPath(path), AsBytes(utility::FormatHexDump(log)));
    // The record list follows even after the dump failed, and its box says it is done;
    // the result still names the failed dump.
    if (!run.Write(files, LogRecordsPath(path), AsBytes(utility::FormatRecordList(log)))) return run.result;
    run.Tell(kDiagnoseDoneText, kDiagnoseDone, Face::Information);
    if (dumped) run.End(Verdict::Success);
    return run.result;
}

}  // namespace orv::engine
