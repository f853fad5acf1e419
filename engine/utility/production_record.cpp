/*
 * Runs the production record's read, record and format exchange with the connected controller as
 * one fixed sequence: ready, two openings, unlock, piece read and write, closing, final. RecordRun
 * keeps the state the steps share: the challenges and record length from ready, the unlock time,
 * the working area and the record. The first step that fails stops the chain through short-circuit
 * && after setting the verdict and step; the outcome box, when asked for, follows from the final
 * verdict. RunRecord holds the frame port's exclusive lock for the whole run.
 */
#include "engine/utility/production_record.h"

#include <algorithm>

#include "engine/utility/command.h"
#include "protocol/checksum8.h"
#include "protocol/command_frame.h"
#include "protocol/record_mix.h"

namespace orv::engine {

namespace {

using utility::ProductionRecord;

// Each command beside the status its reply must carry; every expected status is the command with
// its top bit set.
constexpr std::uint8_t kReady = 0x00, kReadyStatus = 0x80;
constexpr std::uint8_t kOpenOne = 0x11, kOpenOneStatus = 0x91;
constexpr std::uint8_t kOpenTwo = 0x50, kOpenTwoStatus = 0xD0;
constexpr std::uint8_t kUnlock = 0x08, kUnlockStatus = 0x88;
constexpr std::uint8_t kReadPiece = 0x1E, kWritePiece = 0x1F;
constexpr std::uint8_t kClosing = 0x51, kClosingStatus = 0xD1;
constexpr std::uint8_t kFinal = 0x6F;
constexpr std::uint8_t kPieceStatusBit = 0x80;

constexpr std::uint8_t kReadyText[] = {'R', 'E', 'A', 'D', 'Y'};
// Put into the record's PC address when the request carries no adapter address.
constexpr std::array<std::uint8_t, 8> kNoAdapterAddress{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

constexpr std::chrono::milliseconds kOpeningPause{10};
constexpr std::chrono::milliseconds kPiecePause{1};
constexpr std::chrono::milliseconds kReadBackPause{1000};

constexpr Notice::Face kPlain = Notice::Face::Plain;  // the window's boxes here have no icon

const Notice kNoDevice{"Sorry~\r\nCan Not Detect Target Device :( \r\nPlease Retry~", "Operate Failed!!", Notice::Face::Plain};
const Notice kConnectFirst{"Please Connect Device First~", "Operate Failed  :(", Notice::Face::Plain};

// The outcome's notices of each operation: success, failure.
std::pair<Notice, Notice> OutcomeNotices(RecordOperation operation) {
    // Format's notices come after the switch, so every value other than Read and Record gets them.
    switch (operation) {
    case RecordOperation::Read:
        return {{"Read Success  :)", "Read Success  :)", kPlain},
                {"Read Failed  :(  \r\nPlease Retry~", "Read Failed  :(", kPlain}};
    case RecordOperation::Record:
        return {{"Record Success  :)", "Record Success  :)", kPlain},
                {"Record Failed  :(  \r\nPlease Retry~", "Record Failed  :(", kPlain}};
    case RecordOperation::Format: break;
    }
    return {{kFormatSuccess, kFormatSuccess, kPlain}, {kFormatFailed, "Format Failed  :(", kPlain}};
}

// Little-endian: bytes 01 02 03 04 from at give 0x04030201; the cast keeps the top byte's shift
// unsigned.
std::uint32_t Word32(const Frame& frame, std::size_t at) {
    return frame[at] | frame[at + 1] << 8 | frame[at + 2] << 16 | static_cast<std::uint32_t>(frame[at + 3]) << 24;
}

// Writes value little-endian, low byte at at.
template <std::size_t N>
void Put32(std::array<std::uint8_t, N>& to, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) to[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::size_t N>
void Put16(std::array<std::uint8_t, N>& to, std::size_t at, std::uint16_t value) {
    to[at] = static_cast<std::uint8_t>(value);
    to[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// One run: the steps in order, each ending the run with its verdict or going on.
class RecordRun {
public:
    RecordRun(utility::Controller& controller, platform::Clock& clock, const RecordRequest& request, Events& events)
        : c(controller), clock(clock), request(request), events(events), bytesBefore(controller.link.Tally().bytesMoved) {}

    RecordResult Run() {
        // Final runs only when every step before it passed; a false from any step leaves the
        // verdict and step it set.
        if (Ready() && Opening(kOpenOne, kOpenOneStatus, "open") && Opening(kOpenTwo, kOpenTwoStatus, "open") &&
            Unlock() && ReadAndWrite() && Opening(kClosing, kClosingStatus, "closing"))
            Final();
        // Counted once after the steps, over every exchange of the run.
        out.result.bytesMoved = c.link.Tally().bytesMoved - bytesBefore;
        if (request.tellOutcome) {
            const auto [success, failure] = OutcomeNotices(request.operation);
            // Chosen by the final verdict, so any run that stopped early tells the failure box.
            Tell(out.result.Succeeded() ? success : failure);
        }
        return out;
    }

private:
    void Tell(const Notice& notice) {
        out.result.told.push_back(notice);
        events.Tell(notice);
    }
    bool Stop(Verdict verdict, const char* step) {
        out.result.verdict = verdict;
        out.result.step = step;
        return false;
    }
    // The command's reply must carry the expected status: no reply or status 0 is no
    // answer, another status a refusal.
    bool Expect(const CommandReply& reply, std::uint8_t expected, const char* step) {
        // reply.status == expected is false when no report came.
        if (reply.sent && reply.status == expected) return true;
        const Verdict verdict = VerdictOf(reply, c.link);
        // An answered but unexpected status is Success to VerdictOf and becomes Refused here.
        return Stop(verdict == Verdict::Success ? Verdict::Refused : verdict, step);
    }

    bool Ready() {
        const CommandReply reply = SendCommand(c, kReady, kReadyText);
        // Only an unsent ready frame tells the connect-first box.
        if (!reply.sent) Tell(kConnectFirst);
        if (!Expect(reply, kReadyStatus, "ready")) return false;
        const Frame& frame = c.frames.replyFrame;
        // Four challenge words from reply bytes 11-26, then the record length from bytes 35-38.
        for (std::size_t k = 0; k < challenges.size(); ++k) challenges[k] = Word32(frame, 11 + 4 * k);
        recordLength = Word32(frame, 35);
        // A length the working area cannot hold ends the run.
        if (recordLength == 0 || recordLength > kRecordWorkingAreaSize) return Stop(Verdict::Refused, "ready");
        clock.sleep(kOpeningPause);
        return true;
    }

    bool Opening(std::uint8_t code, std::uint8_t expected, const char* step) {
        if (!Expect(SendCommand(c, code), expected, step)) return false;
        // No pause after the closing step; Final follows at once.
        if (code != kClosing) clock.sleep(kOpeningPause);
        return true;
    }

    bool Unlock() {
        // Taken once: the unlock parameters and the record's time fields both use this time.
        unlockTime = clock.localTime();
        const std::uint16_t fields[] = {unlockTime.day, unlockTime.hour, unlockTime.minute, unlockTime.second};
        // Layout: challenges at bytes 0-15, time fields at 16-23, mixed words at 24-39, each
        // little-endian.
        std::array<std::uint8_t, 40> parameters{};
        for (std::size_t k = 0; k < 4; ++k) {
            Put32(parameters, 4 * k, challenges[k]);
            Put16(parameters, 16 + 2 * k, fields[k]);
            Put32(parameters, 24 + 4 * k, RecordMix(challenges[k], fields[k]));
        }
        return Expect(SendCommand(c, kUnlock, parameters), kUnlockStatus, "unlock");
    }

    std::uint32_t PieceLength(std::uint32_t index) const {
        // Only the last piece can be short; when recordLength is an exact multiple,
        // lastPieceLength is 0 and the last piece takes the full size.
        return index + 1 == out.pieceCount && out.lastPieceLength != 0 ? out.lastPieceLength : kRecordPieceSize;
    }

    // A piece request on a frame of 0xFF bytes; its reply must echo it.
    bool ExchangePiece(std::uint8_t code, std::uint32_t index, const char* step) {
        Frame& frame = c.frames.commandFrame;
        const std::uint32_t length = PieceLength(index);
        // Every byte not set below stays 0xFF.
        frame.fill(0xFF);
        frame[0] = c.frameAddress;
        frame[1] = utility::kMagicQ;
        frame[2] = utility::kMagicL;
        frame[3] = code;
        // recordLength goes as two bytes, the index and piece length as their low byte only.
        frame[4] = static_cast<std::uint8_t>(recordLength);
        frame[5] = static_cast<std::uint8_t>(recordLength >> 8);
        frame[6] = static_cast<std::uint8_t>(index);
        frame[7] = static_cast<std::uint8_t>(length);
        // A write carries the piece's data from byte 8; a read's data bytes stay 0xFF.
        if (code == kWritePiece) std::copy_n(workingArea.begin() + index * kRecordPieceSize, length, frame.begin() + 8);
        // The last byte carries the checksum over the 63 bytes before it.
        frame[63] = Checksum8(std::span<const std::uint8_t>(frame.data(), 63));

        // These exchanges use the record's own piece timeouts, not the frame port's.
        if (!c.link.WriteReport(kRecordPieceSendTimeout, frame)) return Stop(Verdict::Failed, step);
        // A missing reply is judged as sent without a status: NotAnswered on a timeout, Failed
        // otherwise.
        if (!c.link.ReadReport(kRecordPieceReplyTimeout, c.frames.replyFrame))
            return Stop(VerdictOf({true, std::nullopt}, c.link), step);
        const Frame& reply = c.frames.replyFrame;
        // The reply must come from the reply address, carry the command with its status bit set,
        // and echo bytes 4-7 of the request.
        const bool echoed = reply[0] == c.replyAddress && reply[1] == utility::kMagicQ &&
                            reply[2] == utility::kMagicL && reply[3] == (code | kPieceStatusBit) &&
                            std::equal(reply.begin() + 4, reply.begin() + 8, frame.begin() + 4);
        return echoed || Stop(Verdict::Refused, step);
    }

    bool ReadPieces() {
        // Example: recordLength = 2 × kRecordPieceSize + 10 gives pieceCount 3 and lastPieceLength
        // 10; an exact multiple gives lastPieceLength 0.
        out.pieceCount = (recordLength + kRecordPieceSize - 1) / kRecordPieceSize;
        out.lastPieceLength = recordLength % kRecordPieceSize;
        // Zeroed so bytes past the record's length read as zero.
        workingArea.fill(0);
        for (std::uint32_t i = 0; i < out.pieceCount; ++i) {
            if (!ExchangePiece(kReadPiece, i, "read")) return false;
            std::copy_n(c.frames.replyFrame.begin() + 8, PieceLength(i), workingArea.begin() + i * kRecordPieceSize);
            clock.sleep(kPiecePause);
            clock.sleep(kPiecePause);
        }
        // Only the first ProductionRecord::kSize bytes become the record.
        std::copy_n(workingArea.begin(), ProductionRecord::kSize, record.bytes.begin());
        return true;
    }

    bool WritePieces() {
        // Record fills in the record; Format writes an all-zero record.
        if (request.operation == RecordOperation::Record)
            FillRecord();
        else
            record.bytes.fill(0);
        // Past the record, the pieces written carry 0xFF.
        workingArea.fill(0xFF);
        std::copy(record.bytes.begin(), record.bytes.end(), workingArea.begin());
        for (std::uint32_t i = 0; i < out.pieceCount; ++i) {
            if (!ExchangePiece(kWritePiece, i, "write")) return false;
            clock.sleep(kPiecePause);
        }
        // A pause after the last write, before the read back.
        clock.sleep(kReadBackPause);
        return true;
    }

    // Read, then for Record and Format write and read back; the record read last is shown.
    bool ReadAndWrite() {
        if (!ReadPieces()) return false;
        // Read stops after the first read; Record and Format write and read again, so the record
        // shown is what the controller holds afterwards.
        if (request.operation != RecordOperation::Read && !(WritePieces() && ReadPieces())) return false;
        // A failed consistency check still lets the run go on; the record is shown with valid
        // false.
        out.valid = record.ConsistencyCheck();
        out.record = record;
        if (request.readBack) request.readBack(record, out.valid);
        return true;
    }

    void FillRecord() {
        // Uses unlockTime, so the record's time matches what unlock sent.
        const platform::LocalTime& t = unlockTime;
        record.SetTime(ProductionRecord::Year, t.year);
        record.SetTime(ProductionRecord::Month, t.month);
        record.SetTime(ProductionRecord::Day, t.day);
        record.SetTime(ProductionRecord::Hour, t.hour);
        record.SetTime(ProductionRecord::Minute, t.minute);
        record.SetTime(ProductionRecord::Second, t.second);
        // The weekday is stored as dayOfWeek + 1.
        record.SetTime(ProductionRecord::Weekday, static_cast<std::uint16_t>(t.dayOfWeek + 1));
        record.SetRecordMark();
        const auto& address = request.adapterAddress ? *request.adapterAddress : kNoAdapterAddress;
        std::copy(address.begin(), address.end(), record.PcAddress().begin());
        record.SetStaffText(request.staff);
        record.SetCustomerText(request.customer);
        // Each serial word 1-4 is set to the record's expected value for it.
        for (int k = 1; k <= 4; ++k) record.SetSerialWord(k, record.ExpectedSerialWord(k));
    }

    void Final() {
        utility::BuildAddressedFrame(c.frames.commandFrame, c.frameAddress, kFinal);
        // Final's reply is not read; a frame that went out counts as success.
        if (c.frames.SendFrame())
            out.result.verdict = Verdict::Success;
        else
            Stop(Verdict::Failed, "final");
    }

    utility::Controller& c;
    platform::Clock& clock;
    const RecordRequest& request;
    Events& events;
    std::uint64_t bytesBefore;
    RecordResult out;
    std::uint32_t recordLength = 0;
    std::array<std::uint32_t, 4> challenges{};
    std::array<std::uint8_t, kRecordWorkingAreaSize> workingArea{};
    ProductionRecord record;
    platform::LocalTime unlockTime;
};

}  // namespace

RecordResult RunRecord(utility::Controller& controller, platform::Clock& clock, const RecordRequest& request,
                       Events& events) {
    // Without a connected link nothing is sent or locked; the no-device box is told, then the
    // outcome's failure box when asked for.
    if (!controller.link.IsConnected()) {
        RecordResult result;
        result.result.verdict = Verdict::NoDevice;
        result.result.told.push_back(kNoDevice);
        events.Tell(kNoDevice);
        if (request.tellOutcome) {
            const Notice failure = OutcomeNotices(request.operation).second;
            result.result.told.push_back(failure);
            events.Tell(failure);
        }
        return result;
    }
    const auto exclusive = controller.frames.Exclusive();  // a running chase waits for the whole run
    return RecordRun(controller, clock, request, events).Run();
}

}  // namespace orv::engine
