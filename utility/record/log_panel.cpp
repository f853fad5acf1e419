#include "utility/record/log_panel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "protocol/command_frame.h"
#include "protocol/diagnose_format.h"
#include "protocol/log_pieces.h"
#include "utility/shell/control_ids.h"

namespace orv::utility {

namespace {

constexpr const char* kLogFilter = "Valid Log File|*.RecLog;*.D+Log;*.QLNLog||";
constexpr const char* kWarning = "Warning :(";
constexpr const char* kSaveCancelled = "Please save as valid path!!!";
constexpr const char* kSavePathPrompt = "Please save as valid path......";
constexpr const char* kLoadCancelled = "Please load valid file!!!";
constexpr const char* kLoadPathPrompt = "Please load valid file......";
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

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr int kLogPieces = kLogBlocks * kLogPiecesPerBlock;

std::string IncompleteText(int missing) {
    return "Log Record Incomplete  :( \r\n" + std::to_string(missing) + " of the " + std::to_string(kLogPieces) +
           " log pieces were not received;\r\nthe log file holds zeros or earlier bytes in their place.";
}

std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Up to kLogSize bytes of path, the rest zero; nothing when it cannot be opened or read.
std::optional<LogBuffer> ReadLogBytes(const std::string& path) {
    const File file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    LogBuffer bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // A directory opens on this platform but cannot be read: it is no log file.
    if (got < bytes.size() && std::ferror(file.get())) return std::nullopt;
    return bytes;
}

}  // namespace

LogPanel::LogPanel(ui::DialogView& view_, FramePort& frames_, const DeviceState& state_,
                   DialogMembers& members_, platform::Files& files_, std::function<void()> connect_,
                   std::function<bool()> pullMembers_)
    : view(view_),
      frames(frames_),
      state(state_),
      members(members_),
      files(files_),
      connect(std::move(connect_)),
      pullMembers(std::move(pullMembers_)) {}

void LogPanel::ShowLogPath(const std::string& text) {
    members.logPath = text;
    view.SetControlText(id::LogPath, text);
}

bool LogPanel::WriteFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    const platform::FileWrite written = files.replaceFile(path, bytes);
    if (written.outcome == platform::FileWrite::Outcome::Written) return true;
    view.ShowMessage(std::string(kCreateFailed) + "\r\n" + written.error, kOperationFailed);
    return false;
}

int LogPanel::ReadLogPieces() {
    const auto exclusive = frames.Exclusive();  // a running chase waits for the capture
    int missing = 0;
    for (int block = 0; block < kLogBlocks; ++block) {
        for (int piece = 0; piece < kLogPiecesPerBlock; ++piece) {
            const std::size_t length = LogPieceLength(piece);
            const std::array<std::uint8_t, 4> parameters = {
                static_cast<std::uint8_t>(block & 0xFF), static_cast<std::uint8_t>(block >> 8),
                static_cast<std::uint8_t>(piece), static_cast<std::uint8_t>(length)};
            BuildAddressedFrame(frames.commandFrame, state.frameAddress, kLogCommand, parameters);
            if (!frames.SendFrame() || frames.ReadStatus() != kLogPieceStatus) {
                ++missing;  // its bytes keep what they held
                continue;
            }
            std::copy_n(frames.replyFrame.begin() + kLogPieceReplyOffset, length,
                        logBuffer.begin() + LogPieceOffset(block, piece));
        }
    }
    return missing;
}

void LogPanel::CaptureDeviceLog() {
    connect();
    if (!Touch()) return;
    const int missing = ReadLogPieces();

    const std::optional<std::string> path =
        view.ChooseFile({ui::FileChooser::Form::Save, kLogFilter, "", ""});
    if (!path) {
        view.ShowWarning(kSaveCancelled, kWarning);
        ShowLogPath(kSavePathPrompt);
        return;
    }
    ShowLogPath(*path);
    if (!WriteFile(*path, EncodeLogFile(logBuffer))) return;
    // A file with missing pieces is still written, but never reported as a finished record.
    if (missing > 0)
        view.ShowWarning(IncompleteText(missing), kRecordIncomplete);
    else
        view.ShowMessage(kRecordDoneText, kRecordDone);
}

void LogPanel::ClearDeviceLog() {
    connect();
    if (!Touch()) return;
    const auto exclusive = frames.Exclusive();
    const std::array<std::uint8_t, 4> clearAll = {kLogClearParameter, kLogClearParameter,
                                                   kLogClearParameter, kLogClearParameter};
    BuildAddressedFrame(frames.commandFrame, state.frameAddress, kLogCommand, clearAll);
    if (!frames.SendFrame()) {
        view.ShowMessage(kClearFailedText, kClearFailed);
        return;
    }
    if (Answered(frames.ReadStatus())) view.ShowMessage(kClearDone, kClearDone);
}

void LogPanel::DiagnoseLog() {
    const std::optional<std::string> path =
        view.ChooseFile({ui::FileChooser::Form::Open, kLogFilter, "", ""});
    if (!path) {
        view.ShowWarning(kLoadCancelled, kWarning);
        ShowLogPath(kLoadPathPrompt);
        return;
    }
    ShowLogPath(*path);
    const std::string dumpPath = *path + ".TXT";
    const std::string listPath = *path + ".Diagnose";
    pullMembers();

    const std::optional<LogBuffer> stored = ReadLogBytes(*path);
    if (!stored) {
        ShowLogPath(kLoadPathPrompt);
        return;
    }
    const LogBuffer log = DecodeLogFile(*stored);
    if (!BeginsWithMarker(log)) {
        ShowLogPath(kLoadPathPrompt);
        return;
    }
    WriteFile(dumpPath, AsBytes(FormatHexDump(log)));  // the record list follows even after a failure
    if (!WriteFile(listPath, AsBytes(FormatRecordList(log)))) return;
    view.ShowMessage(kDiagnoseDoneText, kDiagnoseDone);
}

}  // namespace orv::utility
