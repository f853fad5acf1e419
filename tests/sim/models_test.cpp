// What the device models answer, byte for byte, and the identities they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "protocol/checksum8.h"
#include "sim/models/device_spec.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"

namespace orv::sim {
namespace {

// Puts the given bytes at the start of a 64-byte frame and zeros the rest.
Report Padded(std::initializer_list<std::uint8_t> start) {
    Report frame(start);
    frame.resize(64, 0);
    return frame;
}

TEST(CommandFrameTest, CarriesAddressMagicCodeParametersAndChecksum) {
    const std::uint8_t parameters[] = {0x11, 0x22};
    // The frame has the address at byte 0, two fixed bytes, the command code at byte 3, the
    // parameters from byte 4, and the checksum at byte 63.
    const Report frame = MakeCommandFrame(0x62, 0x6B, parameters);
    Report expected = Padded({0x62, 0x51, 0x4C, 0x6B, 0x11, 0x22});
    // The checksum is 0xAA plus every byte before it, kept to 8 bits: 170 + 98 + 81 + 76 + 107 +
    // 17 + 34 = 583, which the cast wraps to 71, or 0x47.
    expected[63] = static_cast<std::uint8_t>(0xAA + 0x62 + 0x51 + 0x4C + 0x6B + 0x11 + 0x22);
    EXPECT_EQ(frame, expected);
}

// A program that shows the defaults where it should show the current block (or keeps
// the defaults' preserved bytes) is caught only if a new controller's two blocks differ.
TEST(ControllerTest, NewControllersDefaultsDifferFromTheirCurrentBlock) {
    const TouchController touch;
    const LedController led;
    // Only these touch bytes must differ between the two blocks, while every LED zone must.
    for (std::size_t i : {0, 1, 2, 3, 9, 14, 21})
        EXPECT_NE(touch.defaultBlock[i], touch.currentBlock[i]) << "touch byte " << i;
    for (std::size_t i = 0; i < led.currentBlock.size(); ++i)
        EXPECT_NE(led.defaultBlock[i], led.currentBlock[i]) << "zone " << i;
}

TEST(ControllerTest, BlockQueriesAnswerTheDefaultAndCurrentBlocks) {
    TouchController touch;
    // Every byte gets a distinct value, so a reply that took the wrong block, or shifted it, would
    // fail.
    touch.defaultBlock = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
    touch.currentBlock = {0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC1};
    LedController led(0x1234, 0x5678);
    led.defaultBlock = {0x11, 0x22, 0x33, 0x44, 0x55};
    led.currentBlock = {0xF1, 0xF2, 0xF3, 0xF4, 0xF5};

    struct Case {
        const char* name;
        CommandController& model;
        std::uint8_t address;
        std::uint8_t code;
        Report reply;
    };
    // Touch replies repeat the address 0x76, while LED replies start with 0x75 rather than the
    // 0x62 they were sent to. The block follows from byte 4, so the touch block's index 21 lands
    // at byte 25.
    Report touchCurrent = Padded({0x76, 0x51, 0x4C, 0x01, 0xC0});
    touchCurrent[4 + 21] = 0xC1;
    const Case cases[] = {
        {"touch default", touch, 0x76, 0x6E,
         Padded({0x76, 0x51, 0x4C, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                 20, 21, 22})},
        {"touch current", touch, 0x76, 0x6C, touchCurrent},
        {"led default", led, 0x62, 0x6E, Padded({0x75, 0x51, 0x4C, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55})},
        {"led current", led, 0x62, 0x6C, Padded({0x75, 0x51, 0x4C, 0x01, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each query must give exactly one reply.
        const auto replies = c.model.onOutputReport(MakeCommandFrame(c.address, c.code));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0], c.reply);
    }
}

// Every frame below goes unanswered, yet all of them are recorded in the order sent, refused ones
// included.
TEST(ControllerTest, FramesWithoutAReplyAreRecordedAndNotAnswered) {
    Report strip = Padded({0x62, 0x01, 0x3D, 0xFF, 0x00, 0x00});
    Report badChecksum = MakeCommandFrame(0x62, 0x6C);
    // Flipping the checksum's low bit makes the frame fail its check.
    badChecksum[63] ^= 0x01;
    const Report whole = MakeCommandFrame(0x62, 0x6C);
    const Report cases[] = {
        strip,
        Padded({0x63, 0x03, 0x16, 0x00, 0xFF, 0x00}),
        Padded({0x64, 0x02, 0x23, 0x00, 0x00, 0xFF}),
        MakeCommandFrame(0x62, 0x99),  // no such command
        MakeCommandFrame(0x76, 0x6C),  // a touch controller's address
        badChecksum,
        Report(whole.begin(), whole.begin() + 32),  // a short report
    };
    LedController led;
    for (const Report& frame : cases) EXPECT_TRUE(led.onOutputReport(frame).empty());
    EXPECT_EQ(led.received(), std::vector<Report>(std::begin(cases), std::end(cases)));
}

// 0x63 packets write the strip that starts at LED 48. Byte 1 is the packet number and byte 2 the
// count of colour bytes, which follow from byte 3.
TEST(LedStripStateTest, PacketsContinueWhereThePreviousOneStopped) {
    LedController led;
    Report first = Padded({0x63, 1, 4, 0x11, 0x12, 0x13, 0x21});
    // Packet 2 carries on mid-LED: LED 49 takes 0x21 from packet 1, then 0x22 and 0x23 from this
    // packet.
    Report second = Padded({0x63, 2, 2, 0x22, 0x23});
    led.onOutputReport(first);
    led.onOutputReport(second);
    EXPECT_EQ(led.led(48), (LedColour{0x11, 0x12, 0x13}));
    EXPECT_EQ(led.led(49), (LedColour{0x21, 0x22, 0x23}));
    EXPECT_EQ(led.led(50), (LedColour{0, 0, 0}));

    // Packet 1 starts the strip again; a count beyond 61 is not a packet.
    led.onOutputReport(Padded({0x63, 1, 3, 0x31, 0x32, 0x33}));
    // Three header bytes plus 61 colour bytes fill the frame, so a count of 62 is refused and the
    // strip starting at LED 96 stays dark.
    Report tooLong = Padded({0x64, 1, 62});
    std::fill(tooLong.begin() + 3, tooLong.end(), 0x77);
    led.onOutputReport(tooLong);
    EXPECT_EQ(led.led(48), (LedColour{0x31, 0x32, 0x33}));
    EXPECT_EQ(led.led(96), (LedColour{0, 0, 0}));

    // The last packet of the bottom strip stops at LED 127.
    Report tail = Padded({0x64, 2, 61});
    std::fill(tail.begin() + 3, tail.end(), 0x55);
    led.onOutputReport(Padded({0x64, 1, 61}));
    led.onOutputReport(tail);
    EXPECT_EQ(led.led(127), (LedColour{0x55, 0x55, 0x55}));
    EXPECT_EQ(led.led(116), (LedColour{0, 0x55, 0x55}));  // bytes 60 | 61, 62
}

// A frame that is all 0xFF after 0x62 counts as burn-in, not as a setting frame.
TEST(LedStripStateTest, SettingAndBurnInFramesAreKept) {
    LedController led;
    Report burnIn(64, 0xFF);
    burnIn[0] = 0x62;
    const Report bare = Padded({0x72, 0x05});
    const Report addressed = MakeCommandFrame(0x62, 0x72, std::vector<std::uint8_t>{0x03, 0x9A});
    const Report pwm = Padded({0x67, 0x32, 0x32, 0x00, 0x64});
    // None of these frames is answered.
    for (const Report& frame : {burnIn, bare, pwm, addressed}) EXPECT_TRUE(led.onOutputReport(frame).empty());
    EXPECT_EQ(led.burnInCount(), 1u);
    // The three setting frames are kept in the order sent, while the burn-in frame is only
    // counted.
    EXPECT_EQ(led.setFrames(), (std::vector<Report>{bare, pwm, addressed}));
    // Equals 3, the first parameter of the addressed 0x72 frame, which is sent last.
    EXPECT_EQ(led.driveMode, 3);
    // 384 bytes are three per LED for 128 LEDs, all still zero, so none of these frames writes
    // colours.
    EXPECT_EQ(led.colourBytes(), (std::array<std::uint8_t, 384>{}));
}

// Stop and enter-download-mode may carry a touch or LED controller's address as their
// start byte; every other command needs start byte 5, and replies always carry 5.
TEST(DownloadDeviceTest, AnswersByStartByteAndCode) {
    struct Case {
        std::uint8_t start, code;
        bool answered;
    };
    const Case cases[] = {
        {5, 0, true},     {5, 3, true},      {5, 16, true},     {0x76, 3, true},  {0x62, 3, true},
        {0x76, 16, true}, {0x62, 16, true},  {0x76, 0, false},  {0x62, 0, false}, {0x75, 3, false},
        {0x63, 16, false}, {0x00, 3, false}, {0x76, 108, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "start " << int{c.start} << " code " << int{c.code});
        DownloadDevice device;
        // Each frame is filled with 0xFF, then gets the start byte, 'Q', 'L' and the code; byte 63
        // is the checksum over the first 63 bytes. Code 0 also carries a fixed seven-byte payload
        // from byte 4.
        Report frame(64, 0xFF);
        frame[0] = c.start;
        frame[1] = 'Q';
        frame[2] = 'L';
        frame[3] = c.code;
        if (c.code == 0) std::copy_n("READY\x88\x02", 7, frame.begin() + 4);
        frame[63] = Checksum8(frame.data(), 63);
        const auto replies = device.onOutputReport(frame);
        ASSERT_EQ(replies.size(), c.answered ? 1u : 0u);
        // A refused frame gets no reply, so there is nothing more to check.
        if (!c.answered) continue;
        EXPECT_EQ(replies[0][0], 5);
        // A reply echoes the code with the top bit set, so 16 comes back as 0x90.
        EXPECT_EQ(replies[0][3], c.code + 0x80);
        // Code 3 also leaves the device stopped.
        if (c.code == 3) {
            EXPECT_TRUE(device.Stopped());
        }
    }
}

// The keys vid, pid, len and page override a kind's identity, and len sets both report lengths.
// Numbers may be hex or decimal (34952 is 0x8888). For touch, led and download, setting only vid
// changes the product id as well.
TEST(ModelIdentityTest, EachKindShowsItsUsbIdentityAndReportShape) {
    struct Case {
        const char* spec;
        std::uint16_t vendorId, productId, reportLength, usagePage, usage;
    };
    const Case cases[] = {
        {"touch", 0x2965, 0x5023, 64, 0xFF00, 1},
        {"touch:vid=0x8765", 0x8765, 0x4321, 64, 0xFF00, 1},
        {"touch:pid=0x0001,len=8", 0x2965, 0x0001, 8, 0xFF00, 1},
        {"led", 0x126C, 0x4352, 64, 0xFF00, 1},
        {"led:vid=0x1234", 0x1234, 0x5678, 64, 0xFF00, 1},
        {"download", 0xDF50, 0xDF50, 64, 0xFF00, 1},
        {"download:vid=0xDF51,len=32", 0xDF51, 0xDF51, 32, 0xFF00, 1},
        {"device", 0x1AAD, 0x000F, 64, 0xFF00, 1},
        {"device:vid=0x8342,pid=0x010A", 0x8342, 0x010A, 64, 0xFF00, 1},
        {"device:vid=0x1AAD,pid=34952", 0x1AAD, 0x8888, 64, 0xFF00, 1},
        {"vesper", 0x05AC, 0xF8FF, 64, 0xFF00, 1},
        {"vesper:pid=0xF6FF,page=0xFF01", 0x05AC, 0xF6FF, 64, 0xFF01, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        std::string error;
        // Parses "kind" or "kind:key=value,..." into a model, or returns nullptr with a reason in
        // error.
        const auto model = MakeDevice(c.spec, &error);
        ASSERT_NE(model, nullptr) << error;
        const DeviceIdentity& id = model->identity();
        EXPECT_EQ(id.vendorId, c.vendorId);
        EXPECT_EQ(id.productId, c.productId);
        EXPECT_EQ(id.inputReportByteLength, c.reportLength);
        EXPECT_EQ(id.outputReportByteLength, c.reportLength);
        EXPECT_EQ(id.usagePage, c.usagePage);
        EXPECT_EQ(id.usage, c.usage);
    }
}

TEST(ModelIdentityTest, MalformedDescriptionsAreRefusedWithAReason) {
    // The cases are an unknown kind, a key with no value, a value over 16 bits, a non-number, an
    // unknown key, and vid on vesper.
    for (const char* spec : {"keyboard", "touch:vid", "touch:vid=0x10000", "led:pid=12z", "download:bogus=1",
                             "vesper:vid=0x05AC"}) {
        SCOPED_TRACE(spec);
        std::string error;
        EXPECT_EQ(MakeDevice(spec, &error), nullptr);
        // The reason quotes the whole description.
        EXPECT_NE(error.find(spec), std::string::npos);
    }
}

// MakeDevice's third argument asks for the port back. With nullptr the device is not meant for the
// bus, so any port setting is refused.
TEST(ModelIdentityTest, APortSettingNamesTheSocketOnTheBusOnly) {
    struct Case {
        const char* spec;
        bool onBus;           // a port wanted back
        bool made;
        const char* port;     // when made on the bus
        const char* problem;  // part of the error when not made
    };
    const Case cases[] = {
        {"touch:port=1-2.3", true, true, "1-2.3", ""},
        {"led:vid=0x1234,port=3-1.4.2,len=32", true, true, "3-1.4.2", ""},
        {"touch", true, true, "", ""},
        {"touch:port=", true, false, "", "port needs a USB port path"},
        {"download:port=1-2", false, false, "", "port applies only to a device on the bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        std::string error;
        // Preset, so the check shows that a description without a port clears it to "".
        std::string port = "left over";
        const auto model = MakeDevice(c.spec, &error, c.onBus ? &port : nullptr);
        EXPECT_EQ(model != nullptr, c.made) << error;
        if (c.made) {
            // A port setting fills the string, and a description without one empties it.
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace orv::sim
