// The production record: a Record run frame by frame against the virtual touch
// controller, piece arithmetic, the fields Record writes, Format, the consistency
// check, and a controller that stops answering at each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "protocol/checksum8.h"
#include "protocol/record_mix.h"
#include "sim/inproc_platform.h"
#include "sim/models/device_spec.h"
#include "sim/models/touch_controller.h"
#include "ui/dialog/recording_view.h"
#include "utility/record/record_engine.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace orv::utility {
namespace {

using namespace std::chrono_literals;
using ui::RecordedMessage;

// First byte of every touch frame built by Command and Reply.
constexpr std::uint8_t kTouch = 0x76;

// A touch controller that takes every record frame after the first `answered` ones
// without answering.
class FadingController : public sim::TouchController {
public:
    // Every frame goes to the base controller. Frames whose byte 3 is in RecordStore::kCodes are
    // counted, and after the first `answered` of them, their replies are dropped. All other frames
    // are always answered.
    std::vector<sim::Report> onOutputReport(std::span<const std::uint8_t> report) override {
        auto replies = TouchController::onOutputReport(report);
        const auto& codes = sim::RecordStore::kCodes;
        if (std::find(codes.begin(), codes.end(), report[3]) == codes.end()) return replies;
        // Pre-increment: frame number `answered` still gets its reply, and frame answered + 1 is
        // the first one dropped.
        return ++recordFrames > answered ? std::vector<sim::Report>{} : replies;
    }
    // Large enough that a normal run is answered throughout.
    int answered = 1000;
    int recordFrames = 0;
};

// The engine works on the dialog's link, a FramePort over that link, and the dialog's state and
// members. Its connect callback goes through dialog.Connect, so a run can reconnect the same way
// the dialog does.
class RecordEngineTest : public ::testing::Test {
protected:
    void Plug(std::unique_ptr<sim::TouchController> device) {
        // get() is taken before the move hands ownership to the bus.
        model = device.get();
        platform.bus.plug(std::move(device));
    }
    // Plugs a FadingController unless the test already plugged one. UpdateData(true) pulls the
    // typed staff and customer text into the dialog's members. Messages and trace are cleared so
    // only the engine's run is checked.
    void Start(const std::string& staff = "Bob", const std::string& customer = "ACME") {
        if (!model) Plug(std::make_unique<FadingController>());
        dialog.OnInitDialog();
        view.SetControlText(id::Staff, staff);
        view.SetControlText(id::Customer, customer);
        dialog.UpdateData(true);
        view.messages.clear();
        platform.bus.clearTrace();
    }
    std::vector<std::uint8_t>& Stored() { return model->record.bytes; }
    std::string Line(int n) const { return view.ControlText(id::RecordLine1 + n); }

    sim::InProcessPlatform platform;
    ui::RecordingView view;
    CRID_Edezove_DezereDlg dialog{view, platform};
    FramePort port{dialog.Link()};
    RecordEngine engine{view, dialog.Link(), port, dialog.State(), dialog.Members(), platform.clock(),
                        [this] { return dialog.Connect(); }};
    sim::TouchController* model = nullptr;
};

void Put32(std::vector<std::uint8_t>& to, std::size_t at, std::uint32_t v) {
    // Little-endian, lowest byte first.
    for (std::size_t i = 0; i < 4; ++i) to[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::vector<std::uint8_t>& to, std::size_t at, std::uint16_t v) {
    to[at] = static_cast<std::uint8_t>(v);
    to[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t Get32(const std::vector<std::uint8_t>& from, std::size_t at) {
    // The top byte is widened before the shift by 24, because an int shifted into bit 31 would
    // overflow for values of 0x80 and above.
    return from[at] | from[at + 1] << 8 | from[at + 2] << 16 | static_cast<std::uint32_t>(from[at + 3]) << 24;
}

sim::Report Command(std::uint8_t code, std::vector<std::uint8_t> parameters = {}) {
    return sim::MakeCommandFrame(kTouch, code, parameters);
}

// A 64-byte zeroed reply: kTouch, 'Q', 'L', the status, then the payload from byte 4.
sim::Report Reply(std::uint8_t status, std::vector<std::uint8_t> payload = {}) {
    sim::Report frame(64, 0);
    frame[0] = kTouch;
    frame[1] = 'Q';
    frame[2] = 'L';
    frame[3] = status;
    std::copy(payload.begin(), payload.end(), frame.begin() + 4);
    return frame;
}

// A piece request and its echoed reply; data fills the request (write) or the reply (read).
std::pair<sim::Report, sim::Report> Piece(std::uint8_t code, std::uint8_t index, std::uint8_t length,
                                          const std::vector<std::uint8_t>& record) {
    // Unused request bytes stay 0xFF. Bytes 4 and 5, 0x00 and 0x01, read little-endian as 256, the
    // record length checked at 943. Piece index covers record bytes index * 55 onward; piece 4
    // starts at 220 and holds 36 bytes, ending at 256.
    sim::Report request(64, 0xFF);
    const std::vector<std::uint8_t> head{kTouch, 'Q', 'L', code, 0x00, 0x01, index, length};
    std::copy(head.begin(), head.end(), request.begin());
    const auto first = record.begin() + index * 55;
    // A read reply carries the four echoed bytes plus the data; a write reply only echoes the four
    // bytes.
    std::vector<std::uint8_t> payload(4 + (code == 0x1E ? length : 0), 0);
    std::copy(head.begin() + 4, head.end(), payload.begin());
    if (code == 0x1F)
        std::copy(first, first + length, request.begin() + 8);
    else
        std::copy(first, first + length, payload.begin() + 4);
    // The checksum of bytes 0 to 62 goes into the last byte.
    request[63] = Checksum8(std::span<const std::uint8_t>(request.data(), 63));
    // The reply's status is the code with the top bit set, for example 0x1E becomes 0x9E.
    return {request, Reply(code | 0x80, payload)};
}

TEST_F(RecordEngineTest, RecordRunsTheGoldenSequenceAndShowsTheRecord) {
    Start();
    // The piece reads expect these bytes; the writes and the read-back expect the record built
    // below.
    const std::vector<std::uint8_t> before = Stored();
    engine.OnRecord();

    // What Record must have written, byte for byte, with the fake clock's
    // 2026-12-15 09:30:00, a Tuesday, and the fake adapter address.
    std::vector<std::uint8_t> after = before;
    const std::uint16_t time[] = {2026, 12, 15, 9, 30, 0, 3, 0x0088};
    // Eight little-endian 16-bit fields at offsets 40 to 55.
    for (std::size_t i = 0; i < 8; ++i) Put16(after, 40 + 2 * i, time[i]);
    const std::uint8_t pc[] = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30, 0x00, 0x00};
    std::copy(std::begin(pc), std::end(pc), after.begin() + 56);
    // Staff goes in at 64 and customer at 128, each with a line end appended; the remaining bytes
    // of both fields keep their old contents.
    const std::string staff = "Bob\r\n", customer = "ACME\r\n";
    std::copy(staff.begin(), staff.end(), after.begin() + 64);
    std::copy(customer.begin(), customer.end(), after.begin() + 128);
    // These are the time fields 2 to 5 (offsets 44 to 51). Serial word k at 12 + 8k is RecordMix
    // of part word k at 8 + 8k with field k.
    const std::uint16_t serialField[] = {15, 9, 30, 0};
    for (std::size_t k = 0; k < 4; ++k) Put32(after, 12 + 8 * k, RecordMix(Get32(before, 8 + 8 * k), serialField[k]));
    EXPECT_EQ(Stored(), after);

    // The ordered wire traffic, as pairs of direction (true means to the device) and bytes;
    // exchange adds a request and then its reply.
    std::vector<std::pair<bool, sim::Report>> golden;
    const auto exchange = [&](sim::Report out, sim::Report in) {
        golden.push_back({true, out});
        golden.push_back({false, in});
    };
    const std::vector<std::uint32_t> challenges(model->record.challenges.begin(), model->record.challenges.end());
    // The READY reply carries the four challenges at payload offsets 7, 11, 15 and 19, and the
    // length 256 at 31.
    std::vector<std::uint8_t> readyPayload(60, 0);
    for (std::size_t k = 0; k < 4; ++k) Put32(readyPayload, 7 + 4 * k, challenges[k]);
    Put32(readyPayload, 31, 256);
    exchange(Command(0x00, {'R', 'E', 'A', 'D', 'Y'}), Reply(0x80, readyPayload));
    exchange(Command(0x11), Reply(0x91));
    exchange(Command(0x50), Reply(0xD0));
    // Forty bytes: the challenges at 0 to 15, the four fields at 16 to 23, and their RecordMix
    // answers at 24 to 39.
    std::vector<std::uint8_t> unlock(40, 0);
    for (std::size_t k = 0; k < 4; ++k) {
        Put32(unlock, 4 * k, challenges[k]);
        Put16(unlock, 16 + 2 * k, serialField[k]);
        Put32(unlock, 24 + 4 * k, RecordMix(challenges[k], serialField[k]));
    }
    exchange(Command(0x08, unlock), Reply(0x88));
    // 4 * 55 + 36 = 256 bytes in five pieces.
    const std::uint8_t lengths[] = {55, 55, 55, 55, 36};
    // Read the old record, write the new one, then read it back.
    for (std::uint8_t i = 0; i < 5; ++i) std::apply(exchange, Piece(0x1E, i, lengths[i], before));
    for (std::uint8_t i = 0; i < 5; ++i) std::apply(exchange, Piece(0x1F, i, lengths[i], after));
    for (std::uint8_t i = 0; i < 5; ++i) std::apply(exchange, Piece(0x1E, i, lengths[i], after));
    exchange(Command(0x51), Reply(0xD1));
    // The last frame goes out without any reply.
    golden.push_back({true, Command(0x6F)});

    std::vector<std::pair<bool, sim::Report>> seen;
    for (const auto& entry : platform.bus.trace()) seen.push_back({entry.toDevice, entry.bytes});
    // Connect's two parameter queries come first.
    ASSERT_GE(seen.size(), 4u);
    // Two queries and their two replies.
    seen.erase(seen.begin(), seen.begin() + 4);
    EXPECT_EQ(seen, golden);

    const auto sleeps = platform.fakeClock.sleeps();
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 10ms), 3);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1000ms), 1);
    // 2 * 5 + 5 + 2 * 5 = 25 one-millisecond sleeps, written in the order of the read, write and
    // read-back piece runs.
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1ms), 2 * 5 + 5 + 2 * 5);

    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{{"Record Success  :)", "Record Success  :)"}}));
    // The serial line's text is not pinned, only its prefix at 917. The trailing 1 in INFO is the
    // validity result, as at 1019 and 1042. The staff line shows the stored line end plus one
    // more.
    const char* lines[] = {"P/N: 2965A001-20220618-3-100", nullptr, "Date: 2026-12-15 9:30:0",
                           "INFO: 2-0-5E-10-20-30-0-0-1", "Staff: Bob\r\n\r\n", "Customer: ACME\r\n\r\n"};
    for (int n = 0; n < 6; ++n) {
        EXPECT_TRUE(view.IsControlVisible(id::RecordLine1 + n));
        if (lines[n]) {
            EXPECT_EQ(Line(n), lines[n]);
        }
    }
    EXPECT_TRUE(Line(1).starts_with("S/N: "));
}

// A device spec string, the run's expected result (1 success, 0 failure), and byte 7 of each read
// piece in order.
struct LengthCase {
    const char* name;
    const char* device;
    std::uint8_t result;
    std::vector<std::uint8_t> pieceLengths;  // byte 7 of each read piece
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class RecordLengthTest : public RecordEngineTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(RecordLengthTest, ReadsThePiecesTheLengthCallsFor) {
    const LengthCase& c = GetParam();
    auto device = sim::MakeDevice(c.device);
    ASSERT_TRUE(device);
    // Every spec in the table names a touch device, so the cast is to TouchController.
    Plug(std::unique_ptr<sim::TouchController>(static_cast<sim::TouchController*>(device.release())));
    Start();
    model->clearReceived();
    EXPECT_EQ(engine.RunRecordEngine(RecordOperation::Read), c.result);
    std::vector<std::uint8_t> lengths;
    for (const auto& frame : model->received()) {
        if (frame[3] != 0x1E) continue;
        lengths.push_back(frame[7]);
        // Bytes 4 and 5 of each piece request hold the low 16 bits of the record length.
        EXPECT_EQ(frame[4] | frame[5] << 8, static_cast<int>(model->record.bytes.size() & 0xFFFF));
    }
    EXPECT_EQ(lengths, c.pieceLengths);
    if (c.result == 0) {
        EXPECT_EQ(model->received().size(), 1u) << "nothing after READY";
    }
}

// 110 is two full pieces of 55. A length of 0 or 2049 fails, reads no piece, and sends only READY.
INSTANTIATE_TEST_SUITE_P(
    Lengths, RecordLengthTest,
    ::testing::Values(LengthCase{"Length256", "touch", 1, {55, 55, 55, 55, 36}},
                      LengthCase{"Length110", "touch:record=110", 1, {55, 55}},
                      LengthCase{"Length0", "touch:record=0", 0, {}},
                      LengthCase{"Length2049", "touch:record=2049", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordEngineTest, FailedRunsShowTheButtonsFailureMessage) {
    Start();
    // A zero-length record makes each of the three runs fail, and each button shows its own
    // failure message.
    model->record.setLength(0);
    engine.OnRead();
    engine.OnRecord();
    engine.OnFormat();
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{
                                 {"Read Failed  :(  \r\nPlease Retry~", "Read Failed  :("},
                                 {"Record Failed  :(  \r\nPlease Retry~", "Record Failed  :("},
                                 {"Format Failed  :(  \r\nPlease Retry~", "Format Failed  :("}}));
}

struct StaffCase {
    const char* name;
    std::size_t length;
    std::string field;  // the 64 staff bytes expected, '.' for a byte that keeps 0xA5
};

void PrintTo(const StaffCase& c, std::ostream* os) { *os << c.name; }

class StaffTextTest : public RecordEngineTest, public ::testing::WithParamInterface<StaffCase> {};

TEST_P(StaffTextTest, FillsTheFieldAndLeavesTheCustomerAlone) {
    const StaffCase& c = GetParam();
    Start(std::string(c.length, 's'), "");
    // From byte 64 to the end everything becomes 0xA5, so bytes Record leaves alone show up as
    // '.'.
    std::fill(Stored().begin() + 64, Stored().end(), 0xA5);
    ASSERT_EQ(engine.RunRecordEngine(RecordOperation::Record), 1);
    std::string field(Stored().begin() + 64, Stored().begin() + 128);
    std::replace(field.begin(), field.end(), '\xA5', '.');
    EXPECT_EQ(field, c.field);
    const std::vector<std::uint8_t> customer(Stored().begin() + 128, Stored().begin() + 131);
    // An empty customer still gets a line end and a zero byte, at 128 to 130.
    EXPECT_EQ(customer, (std::vector<std::uint8_t>{'\r', '\n', 0}));
    EXPECT_TRUE(std::all_of(Stored().begin() + 131, Stored().end(), [](std::uint8_t b) { return b == 0xA5; }));
}

// The text is followed by "\r\n" and one zero byte, all cut to 64 bytes. Ten characters take 13
// bytes and leave 51 untouched; 61 fill the field exactly; 62 lose the zero; 63 also lose the
// '\n'; 64 keep only the text.
INSTANTIATE_TEST_SUITE_P(
    Lengths, StaffTextTest,
    ::testing::Values(StaffCase{"Short", 10, std::string(10, 's') + "\r\n" + std::string(1, '\0') + std::string(51, '.')},
                      StaffCase{"Fills61", 61, std::string(61, 's') + "\r\n" + std::string(1, '\0')},
                      StaffCase{"Fills62", 62, std::string(62, 's') + "\r\n"},
                      StaffCase{"Cut63", 63, std::string(63, 's') + "\r"},
                      StaffCase{"Cut64", 64, std::string(64, 's')}),
    [](const auto& info) { return std::string(info.param.name); });

// The line end is added only to the stored field, and the members keep the bare text. A second run
// therefore stores one line end, not two.
TEST_F(RecordEngineTest, TwoRecordsStoreOneLineEndAfterEachIdentifier) {
    Start();
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(engine.RunRecordEngine(RecordOperation::Record), 1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Stored()[64])), "Bob\r\n");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Stored()[128])), "ACME\r\n");
        EXPECT_EQ(dialog.Members().staff, "Bob");
    }
}

TEST_F(RecordEngineTest, WithoutAdapterRecordsTheStandInAddress) {
    // With no network address, Record writes the fixed bytes 00 to 77. INFO shows them in hex
    // without leading zeros, still with validity 1.
    platform.fakeNetwork.address.reset();
    Start();
    ASSERT_EQ(engine.RunRecordEngine(RecordOperation::Record), 1);
    const std::vector<std::uint8_t> pc(Stored().begin() + 56, Stored().begin() + 64);
    EXPECT_EQ(pc, (std::vector<std::uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}));
    EXPECT_EQ(Line(3), "INFO: 0-11-22-33-44-55-66-77-1");
    EXPECT_EQ(engine.RecordValid(), 1);
}

// After Format every record byte is zero, and the read-back lines show those zeros.
TEST_F(RecordEngineTest, FormatZerosTheRecordAndShowsTheReadBack) {
    Start();
    engine.OnFormat();
    EXPECT_TRUE(std::all_of(Stored().begin(), Stored().end(), [](std::uint8_t b) { return b == 0; }));
    const std::vector<std::string> lines{"P/N: 0-0-0-0",  "S/N: 0-0-0-0",  "Date: 0-0-0 0:0:0",
                                         "INFO: 0-0-0-0-0-0-0-0-0", "Staff: \r\n", "Customer: \r\n"};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(Line(n), lines[static_cast<std::size_t>(n)]);
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{{"Format Success  :)", "Format Success  :)"}}));
}

TEST_F(RecordEngineTest, ErasedPartWordsAreNeverValid) {
    Start();
    for (std::size_t k = 0; k < 4; ++k) {
        // Each part word is 0x0FFFFFFF, and each serial word is made to match it through
        // RecordMix. Validity is still 0, so this part value is refused even when the serial
        // matches.
        Put32(Stored(), 8 + 8 * k, 0x0FFFFFFF);
        // The same time field at 44 + 2k that Record mixes with.
        const std::uint16_t field = static_cast<std::uint16_t>(Stored()[44 + 2 * k] | Stored()[45 + 2 * k] << 8);
        Put32(Stored(), 12 + 8 * k, RecordMix(0x0FFFFFFF, field));  // serial words that would match
    }
    ASSERT_EQ(engine.RunRecordEngine(RecordOperation::Read), 1);
    // Hex words are shown without leading zeros.
    EXPECT_EQ(Line(0), "P/N: FFFFFFF-FFFFFFF-FFFFFFF-FFFFFFF");
    EXPECT_TRUE(Line(3).ends_with("-0"));
    EXPECT_EQ(engine.RecordValid(), 0);
}

TEST_F(RecordEngineTest, WithoutDeviceTheRunStopsAtOnce) {
    Plug(std::make_unique<FadingController>());
    // Id 0 is taken as the id of the controller just plugged. Start then skips plugging because
    // model is already set.
    platform.bus.unplug(0);
    Start();
    engine.OnRecord();
    EXPECT_EQ(view.messages,
              (std::vector<RecordedMessage>{
                  {"Sorry~\r\nCan Not Detect Target Device :( \r\nPlease Retry~", "Operate Failed!!"},
                  {"Record Failed  :(  \r\nPlease Retry~", "Record Failed  :("}}));
}

TEST(RecordStoreTest, UnlockPassesOnlyForRecordMixAnswers) {
    // Drives the store directly: READY, two opens, then the unlock. Run 0 sends the right answers,
    // run 1 flips one bit of the first answer, and run 2 flips one bit of the first field. A
    // refused unlock replies with status 0 and leaves the store locked.
    for (int wrong = 0; wrong < 3; ++wrong) {
        sim::RecordStore store;
        ASSERT_EQ(store.take(Command(0x00, {'R', 'E', 'A', 'D', 'Y'}))->status, 0x80);
        ASSERT_EQ(store.take(Command(0x11))->status, 0x91);
        ASSERT_EQ(store.take(Command(0x50))->status, 0xD0);
        std::vector<std::uint8_t> unlock(40, 0);
        for (std::size_t k = 0; k < 4; ++k) {
            Put32(unlock, 4 * k, store.challenges[k]);
            // Field values 0, 7, 14 and 21.
            Put16(unlock, 16 + 2 * k, static_cast<std::uint16_t>(7 * k));
            Put32(unlock, 24 + 4 * k, RecordMix(store.challenges[k], static_cast<std::uint16_t>(7 * k)));
        }
        if (wrong == 1) unlock[24] ^= 1;  // an answer off by one bit
        if (wrong == 2) unlock[16] ^= 1;  // a time field that the answer was not made with
        EXPECT_EQ(store.take(Command(0x08, unlock))->status, wrong ? 0 : 0x88) << wrong;
        EXPECT_EQ(store.unlocked(), wrong == 0);
    }
}

struct SilenceCase {
    const char* name;
    int answered;  // record frames answered before the controller falls silent
    std::chrono::milliseconds limit;  // the wait for the missing reply
    bool readBack = false;            // the read-back completed and is shown
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class RecordSilenceTest : public RecordEngineTest, public ::testing::WithParamInterface<SilenceCase> {};

// The Read first puts a record on the lines. The controller then falls silent after `answered`
// record frames. Clock time not spent in sleeps is the wait for the one missing reply.
TEST_P(RecordSilenceTest, EndsWithinTheLimitAndKeepsTheRecordShownBefore) {
    const SilenceCase& c = GetParam();
    Start("Eve", "Other");
    engine.OnRead();
    std::vector<std::string> shown;
    for (int n = 0; n < 6; ++n) shown.push_back(Line(n));
    view.messages.clear();
    auto& fading = static_cast<FadingController&>(*model);
    // Reset because the Read's frames were counted too.
    fading.recordFrames = 0;
    fading.answered = c.answered;

    const auto start = platform.fakeClock.now();
    const auto sleptBefore = platform.fakeClock.sleeps();
    engine.OnRecord();
    const auto sleeps = platform.fakeClock.sleeps();
    // Only the sleeps made since this run started.
    const auto slept = std::accumulate(sleeps.begin() + static_cast<std::ptrdiff_t>(sleptBefore.size()),
                                       sleeps.end(), 0ms);
    // The fake clock advances both by sleeps and by waits for replies, so subtracting the sleeps
    // leaves the single timeout.
    EXPECT_EQ(platform.fakeClock.now() - start - slept, c.limit);
    if (c.readBack)
        EXPECT_EQ(Line(4), "Staff: Eve\r\n\r\n");
    else
        for (int n = 0; n < 6; ++n) EXPECT_EQ(Line(n), shown[static_cast<std::size_t>(n)]);
    EXPECT_EQ(view.messages, (std::vector<RecordedMessage>{
                                 {"Record Failed  :(  \r\nPlease Retry~", "Record Failed  :("}}));
}

// Counting record frames from READY: 0 drops READY, 1 and 2 the two opens, 3 the unlock, 4 to 8
// the read pieces, 9 to 13 the writes, 14 to 18 the read-back, and 19 the closing frame. Pieces
// wait 3000 ms, the other steps 1000 ms. Only Closing comes after a completed read-back, so its
// staff line shows the new text.
INSTANTIATE_TEST_SUITE_P(
    Steps, RecordSilenceTest,
    ::testing::Values(SilenceCase{"Ready", 0, 1000ms}, SilenceCase{"OpenOne", 1, 1000ms},
                      SilenceCase{"OpenTwo", 2, 1000ms}, SilenceCase{"Unlock", 3, 1000ms},
                      SilenceCase{"FirstReadPiece", 4, 3000ms}, SilenceCase{"LastReadPiece", 8, 3000ms},
                      SilenceCase{"FirstWritePiece", 9, 3000ms}, SilenceCase{"LastWritePiece", 13, 3000ms},
                      SilenceCase{"ReadBackPiece", 16, 3000ms}, SilenceCase{"Closing", 19, 1000ms, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::utility
