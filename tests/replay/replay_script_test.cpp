// A recording becomes a script (requests, replies and their delays, leaves and returns),
// and a replayed device holds the program to it, on small hand-written recordings.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sim/inproc_platform.h"
#include "sim/replay/replay_device.h"

namespace orv::sim::replay {
namespace {

using namespace std::chrono_literals;

const std::string kHeader = R"({"recording":"orvane","version":1,"program":"t","program_version":"0","started_utc":"x"})"
                            "\n";

// The vendor 4660 is 0x1234, which the tests read back as vendorId, and the tests read the
// instance path's last part, UNIT7, as the serial; `at` is the time stamp, kept as text so it can
// be spliced in as it stands.
std::string Device(const std::string& node, int product, const std::string& at = "0") {
    return R"({"t_us":)" + at + R"(,"ev":"device","node":")" + node + R"(","port":"1-2","vendor":4660,"product":)" +
           std::to_string(product) +
           R"(,"instance":"USB\\VID_1234&PID_0001\\UNIT7","usage_page":65280,"usage":1,"input_report_length":4,"output_report_length":4})"
           "\n";
}

// Builds one event on node sim:0 at tUs; `rest` is spliced in after the node field, so it must be
// empty or begin with a comma.
std::string Line(long tUs, const std::string& ev, const std::string& rest) {
    return R"({"t_us":)" + std::to_string(tUs) + R"(,"ev":")" + ev + R"(","node":"sim:0")" + rest + "}\n";
}
std::string Write(long tUs, const std::string& hex, const std::string& status = "ok") {
    return Line(tUs, "write", R"(,"bytes":")" + hex + R"(","status":")" + status + R"(","timeout_ms":100)");
}
std::string Read(long tUs, const std::string& hex) {
    return Line(tUs, "read", R"(,"bytes":")" + hex + R"(","status":"ok","timeout_ms":100)");
}
// A read that carried no bytes, only a status such as timeout or disconnected.
std::string ReadStatus(long tUs, const std::string& status) {
    return Line(tUs, "read", R"(,"status":")" + status + R"(","timeout_ms":100)");
}

// Throws the reader's problem text, so a recording the reader refuses fails the test with the
// reader's own message.
Script Parse(const std::string& text) {
    std::istringstream in(text);
    std::string problem;
    auto script = ReadScript(in, problem);
    if (!script) throw std::runtime_error(problem);
    return *script;
}

// Replies are timed from their request: the write at 1000 us and the reads at 3500 and 4000 give
// 2500 us and 3000 us. The time-out at 104000 adds no reply, and the write at 200000 opens
// exchange 2.
TEST(ReplayScript, TakesRequestsRepliesAndTheirDelays) {
    const Script script = Parse(kHeader + Device("sim:0", 1) + Write(1000, "01020304") + Read(3500, "01aa0000") +
                                Read(4000, "01bb0000") + ReadStatus(104000, "timeout") + Write(200000, "01050000") +
                                ReadStatus(300000, "timeout"));
    ASSERT_EQ(script.nodes.size(), 1u);
    const RecordedNode& node = script.nodes[0];
    EXPECT_EQ(node.port, "1-2");
    ASSERT_EQ(node.incarnations.size(), 1u);
    EXPECT_EQ(node.incarnations[0].identity.vendorId, 0x1234);
    EXPECT_EQ(node.incarnations[0].identity.serial, "UNIT7");
    const auto& exchanges = node.incarnations[0].exchanges;
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(script.exchanges, 2);
    EXPECT_EQ(exchanges[0].number, 1);
    EXPECT_EQ(exchanges[0].line, 3u);
    EXPECT_EQ(exchanges[0].request, (Report{1, 2, 3, 4}));
    ASSERT_EQ(exchanges[0].replies.size(), 2u);
    EXPECT_EQ(exchanges[0].replies[0].bytes, (Report{1, 0xAA, 0, 0}));
    EXPECT_EQ(exchanges[0].replies[0].after, 2500us);
    EXPECT_EQ(exchanges[0].replies[1].after, 3000us);
    EXPECT_TRUE(exchanges[1].replies.empty());  // only a time-out: it answered nothing
    EXPECT_FALSE(exchanges[0].leave || exchanges[1].leave);
}

// afterReads counts the reads the program makes before the device is gone, and a time-out read
// counts as one. returnsAfter runs from unplug to replug, 50 to 1050 giving 1000 us. With no
// listing, it runs from the disconnected read to the next write: 20 to 900 gives 880 us.
TEST(ReplayScript, PlacesLeavesAndReturnsAfterTheRequestBeforeThem) {
    struct Case {
        const char* name;
        std::string events;
        int afterReads;
        std::optional<std::chrono::microseconds> returnsAfter;
    };
    const Case cases[] = {
        {"ReadFindsItGone", Write(0, "01") + Read(10, "02") + ReadStatus(20, "disconnected"), 1, std::nullopt},
        {"GoneWithItsReplyUnread", Write(0, "01") + ReadStatus(20, "disconnected"), 0, std::nullopt},
        {"NextWriteFindsItGone", Write(0, "01") + ReadStatus(10, "timeout") + Write(30, "03", "disconnected"), 1,
         std::nullopt},
        {"ListedAwayAndBack",
         Write(0, "01") + Read(10, "02") + Line(50, "unplug", "") + Line(1050, "replug", "") + Write(2000, "04"), 1,
         1000us},
        {"BackWithoutAListingSeeingIt", Write(0, "01") + ReadStatus(20, "disconnected") + Write(900, "04"), 0, 880us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Script script = Parse(kHeader + Device("sim:0", 1) + c.events);
        const auto& first = script.nodes[0].incarnations[0].exchanges.front();
        ASSERT_TRUE(first.leave);
        EXPECT_EQ(first.leave->afterReads, c.afterReads);
        EXPECT_EQ(first.leave->returnsAfter, c.returnsAfter);
        EXPECT_FALSE(first.leave->returnsAsNext);
    }
}

// Unplug at 200 and replug at 1100 give 900 us away. The device line with product 2 that follows
// opens a second incarnation, so the leave is marked returnsAsNext. Exchange numbers run on across
// incarnations, so the first exchange after the restart is number 2.
TEST(ReplayScript, ANodeOpenedAsAnotherDeviceRestartedIntoIt) {
    const Script script = Parse(kHeader + Device("sim:0", 1) + Write(0, "10") + Read(5, "10") +
                                Line(200, "unplug", "") + Line(1100, "replug", "") + Device("sim:0", 2, "1200") +
                                Write(1300, "20"));
    const RecordedNode& node = script.nodes[0];
    ASSERT_EQ(node.incarnations.size(), 2u);
    EXPECT_EQ(node.incarnations[1].identity.productId, 2);
    const auto& boot = node.incarnations[0].exchanges.front();
    ASSERT_TRUE(boot.leave);
    EXPECT_EQ(boot.leave->afterReads, 1);
    EXPECT_TRUE(boot.leave->returnsAsNext);
    EXPECT_EQ(boot.leave->returnsAfter, 900us);
    EXPECT_EQ(node.incarnations[1].exchanges.front().number, 2);
}

// Each pair of hex characters is one byte, so `frame` is one full frame of 0xAA bytes.
TEST(ReplayScript, CutsASerialPortsBytesIntoFramesEachAnsweredByWhatWasReadAfterIt) {
    const auto serial = [](long tUs, const char* ev, const std::string& hex) {
        return R"({"t_us":)" + std::to_string(tUs) + R"(,"ev":")" + ev + R"(","path":"/dev/ttyUSB0","bytes":")" + hex +
               R"(","status":"ok"})" "\n";
    };
    const std::string frame(2 * kSerialFrame, 'a');
    const Script script = Parse(kHeader + serial(0, "serial_read", "ff") + serial(10, "serial_write", frame.substr(0, 40)) +
                                serial(20, "serial_write", frame.substr(40) + "bb") + serial(70, "serial_read", "0102") +
                                serial(80, "serial_read", "03") + serial(90, "serial_write", frame.substr(2)));
    ASSERT_EQ(script.ports.size(), 1u);
    const auto& exchanges = script.ports[0].exchanges;
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(exchanges[0].request, Report(kSerialFrame, 0xAA));
    EXPECT_EQ(exchanges[0].line, 4u);  // where the frame became whole
    ASSERT_EQ(exchanges[0].replies.size(), 1u);
    EXPECT_EQ(exchanges[0].replies[0].bytes, (Report{1, 2, 3}));  // the noise before it is no reply
    EXPECT_EQ(exchanges[0].replies[0].after, 50us);
    EXPECT_EQ(exchanges[1].request.front(), 0xBB);  // the next frame starts where the last ended
    EXPECT_EQ(script.exchanges, 2);
}

TEST(ReplayScript, RefusesARecordingItCannotPlay) {
    const struct {
        std::string text;
        const char* problem;
    } cases[] = {
        {kHeader + Write(0, "01"), "line 2: a report on sim:0 with no device line above it"},
        {kHeader + Device("sim:0", 1) + R"({"t_us":5,"ev":"write","node":"sim:0","bytes":"0)", "line 3: cut short"},
        {kHeader + R"({"t_us":0,"ev":"device","node":"sim:0","vendor":70000})" "\n", "line 2: a device line whose"},
        {"", "line 1: the file is empty"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        std::string problem;
        EXPECT_FALSE(ReadScript(in, problem));
        // rfind with position 0 returns 0 only when problem begins with the expected text.
        EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    }
}

// A replayed device on a bus, driven as a program drives it.
struct Played {
    // script is declared before referee, so it is parsed before referee reads its exchange count.
    // The replay is plugged at speed 2.0, which halves every recorded delay, and only then is
    // sim:0 opened read-write.
    explicit Played(const std::string& events) : script(Parse(kHeader + Device("sim:0", 1) + events)),
                                                  referee(script.exchanges) {
        PlugReplay(platform.bus, script, referee, 2.0);
        handle = platform.hid().open("sim:0", platform::HidAccess::ReadWrite);
    }
    platform::HidStatus Send(const Report& report) { return handle->write(report, 100ms); }
    // Waits up to 1000 ms for up to 4 bytes. Any status other than Ok, such as a time-out or a
    // gone device, gives nullopt, and the buffer is cut to the length actually read.
    std::optional<Report> Take() {
        Report bytes(4);
        std::size_t length = 0;
        if (handle->read(bytes, 1000ms, length) != platform::HidStatus::Ok) return std::nullopt;
        bytes.resize(length);
        return bytes;
    }
    // The order of these members is the order they are built in, which the constructor relies on.
    Script script;
    Referee referee;
    InProcessPlatform platform;
    std::unique_ptr<platform::HidHandle> handle;
};

// The reply was recorded 40000 us after its request; at speed 2.0 it arrives 20 ms later on the
// fake clock. The second exchange's recorded time-out makes Take come back empty, yet both
// exchanges count as replayed.
TEST(ReplayDevice, AnswersAsRecordedAtTheRecordedDelayDividedByTheSpeed) {
    Played played(Write(0, "01020304") + Read(40000, "01aa0000") + Write(50000, "01050000") +
                  ReadStatus(60000, "timeout"));
    const auto start = played.platform.fakeClock.now();
    ASSERT_EQ(played.Send({1, 2, 3, 4}), platform::HidStatus::Ok);
    EXPECT_EQ(played.Take(), (Report{1, 0xAA, 0, 0}));
    EXPECT_EQ(played.platform.fakeClock.now() - start, 20ms);
    played.Send({1, 5, 0, 0});
    EXPECT_EQ(played.Take(), std::nullopt);
    EXPECT_EQ(played.referee.Summary(), "replayed 2 of 2 exchanges");
}

// The disconnected read sets afterReads to 1, so the device goes after the program's one read.
// Unplug at 30 and replug at 400030 give 400 ms away, 200 ms at speed 2.0: still absent after 199
// ms, present at 200 ms.
TEST(ReplayDevice, LeavesWhereTheRecordingSaysAndComesBack) {
    Played played(Write(0, "01") + Read(10, "02") + ReadStatus(20, "disconnected") + Line(30, "unplug", "") +
                  Line(400030, "replug", "") + Write(500000, "03"));
    played.Send({1});
    EXPECT_EQ(played.Take(), (Report{2}));
    EXPECT_EQ(played.Take(), std::nullopt);  // gone after the program's one read
    EXPECT_FALSE(played.platform.bus.present(0));
    played.platform.fakeClock.advance(199ms);
    EXPECT_FALSE(played.platform.bus.present(0));
    played.platform.fakeClock.advance(1ms);  // 400 ms recorded, played twice as fast
    EXPECT_TRUE(played.platform.bus.present(0));
}

// 100 ms away (200 to 100200) plays as 50 ms. The device returns with the product of the second
// device line and keeps the serial from the instance path. A fresh handle is opened on it before
// the second exchange is driven.
TEST(ReplayDevice, ComesBackAsTheDeviceItRestartedInto) {
    Played played(Write(0, "10") + Read(5, "10") + Line(200, "unplug", "") + Line(100200, "replug", "") +
                  Device("sim:0", 2, "100300") + Write(100400, "20") + Read(100410, "21"));
    played.Send({0x10});
    EXPECT_EQ(played.Take(), (Report{0x10}));
    EXPECT_FALSE(played.platform.bus.present(0));
    played.platform.fakeClock.advance(50ms);
    ASSERT_TRUE(played.platform.bus.present(0));
    EXPECT_EQ(played.platform.bus.identity(0).productId, 2);
    EXPECT_EQ(played.platform.bus.identity(0).serial, "UNIT7");
    played.handle = played.platform.hid().open("sim:0", platform::HidAccess::ReadWrite);
    played.Send({0x20});
    EXPECT_EQ(played.Take(), (Report{0x21}));
    EXPECT_EQ(played.referee.Summary(), "replayed 2 of 2 exchanges");
}

TEST(ReplayDevice, TheFirstRequestThatDiffersStopsTheReplay) {
    const struct {
        const char* name;
        Report sent;
        bool setOutput;
        const char* report;
    } cases[] = {
        {"AByte", {1, 2, 9, 4}, false, "replay stopped at exchange 2 (recording line 5, sim:0): byte 2 sent 0x09, recorded 0x03"},
        {"TheLength", {1, 2, 3}, false, "replay stopped at exchange 2 (recording line 5, sim:0): 3 bytes sent, 4 recorded (the first 3 agree)"},
        {"TheRequest", {1, 2, 3, 4}, true, "replay stopped at exchange 2 (recording line 5, sim:0): sent by the set-output-report request, the recording has a write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Played played(Write(0, "01") + Read(10, "02") + Write(20, "01020304") + Read(30, "05"));
        played.Send({1});
        EXPECT_EQ(played.Take(), (Report{2}));
        if (c.setOutput)
            played.handle->sendOutputReport(c.sent);
        else
            played.Send(c.sent);
        EXPECT_EQ(played.Take(), std::nullopt);  // stopped: nothing more is answered
        EXPECT_EQ(played.referee.Summary(), c.report);
        played.Send({1, 2, 3, 4});
        EXPECT_EQ(played.Take(), std::nullopt);
        EXPECT_EQ(played.referee.Done(), 1);
    }
}

// Only one exchange is recorded, so the second identical request has nothing left to match and
// stops the replay.
TEST(ReplayDevice, ARequestBeyondTheRecordingStopsIt) {
    Played played(Write(0, "01"));
    played.Send({1});
    played.Send({1});
    EXPECT_EQ(played.referee.Summary(), "replay stopped: a request to sim:0 after the last one recorded for it (1 bytes sent)");
}

}  // namespace
}  // namespace orv::sim::replay
