// The serial link on a real pseudo-terminal against the virtual download device:
// port names, baud rates, replies in pieces, noise, rejected replies, Cancel.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/linux/termios_port.h"
#include "sim/devsim/serial_device.h"
#include "sim/inproc_platform.h"
#include "sim/models/updater_devices.h"
#include "tests/updater/dfu_test_support.h"
#include "link/download_link.h"
#include "link/serial_ports.h"

namespace orv {
namespace {

using namespace std::chrono_literals;

// Lets a test act inside the reply wait, as the window's handlers do.
class ScriptedWaiter : public ReplyWaiter {
public:
    // Records every time-out it is asked for. When inside is set, it replaces the real wait
    // entirely and its result is returned; otherwise a fresh ConditionReplyWaiter waits for real.
    WaitResult Wait(ReplyEvent& event, std::chrono::milliseconds timeout) override {
        asked.push_back(timeout);
        if (inside) return inside(event);
        return ConditionReplyWaiter().Wait(event, timeout);
    }
    // Gets the reply event, so a test can stop the link, drop the port or just report a time-out
    // from within the wait.
    std::function<WaitResult(ReplyEvent&)> inside;
    std::vector<std::chrono::milliseconds> asked;
};

TEST(SerialPortNamesTest, ComNamesMapToDevicePaths) {
    const IniFile none;
    // Mapping keys match without regard to case, so "com10" applies to COM10. Spaces around the
    // "=" are allowed.
    const IniFile mapped = IniFile::Parse("[COM_PORTS]\nCOM1 = /dev/ttyS0\ncom10=/dev/ttyACM3\n");
    struct Case {
        const char* name;
        const IniFile& settings;
        std::optional<std::string> path;
    };
    // An unmapped COMn gives /dev/ttyUSB(n−1) for n from 1 to 16, e.g. COM16 → /dev/ttyUSB15.
    // COM17, COM0, the leading zero of COM01, "USB" and a bare "COM" give nullopt. A mapping
    // overrides only its own port, so COM11 still falls back.
    const Case cases[] = {
        {"COM1", none, "/dev/ttyUSB0"},       {"COM9", none, "/dev/ttyUSB8"},
        {"COM10", none, "/dev/ttyUSB9"},      {"COM16", none, "/dev/ttyUSB15"},
        {"COM1", mapped, "/dev/ttyS0"},       {"COM10", mapped, "/dev/ttyACM3"},
        {"COM11", mapped, "/dev/ttyUSB10"},   {"COM17", none, std::nullopt},
        {"COM0", none, std::nullopt},         {"COM01", none, std::nullopt},
        {"USB", none, std::nullopt},          {"COM", none, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SerialDevicePath(c.name, c.settings), c.path) << c.name;
}

class SerialLinkTest : public testing::Test {
protected:
    // Every test starts with a download device. Tests that want another model reset it and call
    // StartDevice again.
    void SetUp() override { StartDevice(std::make_unique<sim::DownloadDevice>()); }

    void StartDevice(std::unique_ptr<sim::DeviceModel> model) {
        sim::SerialFaults faults;
        faults.pace = false;
        device = std::make_unique<sim::SerialDevice>(std::move(model), faults);
        std::string error;
        ASSERT_TRUE(device->Start(error)) << error;
        // The pseudo-terminal path can differ on every start, so the COM10 mapping is rebuilt each
        // time.
        settings = IniFile::Parse("[COM_PORTS]\nCOM10=" + device->PortPath() + "\n");
    }

    void Open(int baudIndex = 7) {
        // value_or("") still calls OpenSerial for an unmapped name, with an empty path. Baud index
        // 7 is 115200, as the baud test shows.
        serial.OpenSerial(SerialDevicePath("COM10", settings).value_or(""), baudIndex);
        // On failure, prints the recorded messages so the open error is visible.
        ASSERT_TRUE(serial.Running()) << testing::PrintToString(messages.Texts());
    }

    std::uint8_t Exchange(std::uint8_t code) {
        EXPECT_TRUE(link.SendCommand(code));
        return link.ReadReply();
    }

    // Each call starts from default faults with pacing off, so faults from an earlier call are
    // replaced, not added to.
    void SetFaults(auto change) {
        sim::SerialFaults faults;
        faults.pace = false;
        change(faults);
        device->SetFaults(faults);
    }

    // Waits (bounded) until the receive thread has shown text.
    bool AwaitMessage(const std::string& text) {
        // Polls once a millisecond for at most 5000 tries, about five seconds, because the receive
        // thread posts messages on its own schedule.
        for (int i = 0; i < 5000 && !messages.Has(text); ++i) std::this_thread::sleep_for(1ms);
        return messages.Has(text);
    }

    std::unique_ptr<sim::SerialDevice> device;
    IniFile settings;
    platform::TermiosPorts ports;
    test::MessageLog messages;
    SerialLink serial{ports, messages};
    sim::InProcessPlatform platform;
    HidLink hid{platform.hid(), LinkFlavor::Updater};
    ScriptedWaiter waiter;
    DeviceCensus census;  // no USB device: every frame takes the serial link
    RomImage rom;
    DownloadLink link{hid, serial, census, rom, messages, waiter};
};

TEST_F(SerialLinkTest, Com10OpensItsMappedDeviceAndComNineItsDefault) {
    // Opens COM10 through its mapping to the pseudo-terminal.
    Open();
    serial.StopSerial();
    EXPECT_FALSE(serial.Running());
    // COM9 is /dev/ttyUSB8 unless mapped; the COM10 entry must not apply to it.
    const IniFile other = IniFile::Parse("[COM_PORTS]\nCOM9=/nonexistent/tty\nCOM10=" + device->PortPath() + "\n");
    serial.OpenSerial(SerialDevicePath("COM9", other).value_or(""), 7);
    EXPECT_FALSE(serial.Running());
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"COM Create Failed!!!\n/nonexistent/tty: No such file or directory\n"
                                       "Name the adapter's device for this port in section [COM_PORTS] of "
                                       "rovaruzo.ini (e.g. COM1=/dev/serial/by-id/...)."});
}

TEST_F(SerialLinkTest, PortTakesTheBaudRateOfTheCombo) {
    // Index 3 gives 9600, 0 gives 1200 and 7 gives 115200; the out-of-range index −1 falls back to
    // 9600.
    for (const auto& [index, baud] : {std::pair{3, 9600u}, std::pair{-1, 9600u}, std::pair{7, 115200u}, std::pair{0, 1200u}}) {
        Open(index);
        EXPECT_EQ(device->Baud(), baud) << index;
        // The link is stopped each round so the next Open takes the port again.
        serial.StopSerial();
    }
}

TEST_F(SerialLinkTest, WholeTransferOverTheSerialLink) {
    Open();
    rom.dataLength = 3000;
    // A different pattern (i × 5 + 1) from the USB test; any shifted package breaks the compare.
    for (std::size_t i = 0; i < rom.dataLength; ++i) rom.image[i] = static_cast<std::uint8_t>(i * 5 + 1);
    ASSERT_EQ(Exchange(dfu::kEnterDownload), 0x90);
    ASSERT_EQ(Exchange(dfu::kReady), 0x80);
    ASSERT_EQ(PlanPages(link.plan, rom.dataLength, GetLe32(link.replyBuffer, dfu::kPageLengthAt)), std::nullopt);
    link.plan.startAddress = GetLe32(link.replyBuffer, dfu::kAppStartAt);
    link.plan.endAddress = link.plan.startAddress + GetLe32(link.replyBuffer, dfu::kAppLengthAt);
    ASSERT_EQ(Exchange(dfu::kStart), 0x81);  // the echo is checked on this link
    for (std::uint16_t page = 0; page < link.plan.pageCount; ++page) {
        for (std::uint16_t package = 0; package < link.plan.packagesPerPage; ++package) {
            ASSERT_TRUE(link.SendDataPackage(page, package));
            ASSERT_EQ(link.ReadReply(), 0x82);
        }
    }
    ASSERT_EQ(Exchange(dfu::kStop), 0x83);
    serial.StopSerial();
    // Both ends are stopped before the model's flash is read.
    device->Stop();
    const auto& flash = static_cast<sim::DownloadDevice&>(device->Model()).Flash();
    // The compare runs to 3072, past the 3000 file bytes, to the end of the last page written.
    EXPECT_TRUE(std::equal(rom.image.begin(), rom.image.begin() + 3072, flash.begin()));
    EXPECT_TRUE(messages.Texts().empty()) << testing::PrintToString(messages.Texts());
}

TEST_F(SerialLinkTest, RepliesInPiecesAndAfterNoiseArrive) {
    Open();
    // Each case sets one kind of fault or a pair of them. The comma operator in the paired lambdas
    // makes both assignments happen.
    const std::function<void(sim::SerialFaults&)> cases[] = {
        [](sim::SerialFaults& f) { f.split = 40; },
        [](sim::SerialFaults& f) { f.noise = 70; },
        [](sim::SerialFaults& f) { f.noise = 70, f.noiseEndsInFive = true; },
        [](sim::SerialFaults& f) { f.noise = 3; },
        [](sim::SerialFaults& f) { f.noise = 30, f.split = 50; },
    };
    for (const auto& change : cases) {
        // Because SetFaults resets to the defaults first, each exchange runs with only its own
        // case's faults.
        SetFaults(change);
        EXPECT_EQ(Exchange(dfu::kReady), 0x80);
    }
    // Split or noisy replies must not raise any message.
    EXPECT_TRUE(messages.Texts().empty()) << testing::PrintToString(messages.Texts());
}

TEST_F(SerialLinkTest, CorruptChecksumIsReportedOnceAndTheWaitTimesOut) {
    Open();
    SetFaults([](sim::SerialFaults& f) { f.corrupt = true; });
    // The wait reports a time-out only after the receive thread has reported the bad frame, which
    // fixes the order of the three messages.
    waiter.inside = [&](ReplyEvent&) {
        AwaitMessage("Receive Data format error!");
        return WaitResult::TimedOut;
    };
    // A corrupt checksum gives 0xFF and three messages, each once: the data error, the format
    // error, then the time-out.
    EXPECT_EQ(Exchange(dfu::kReady), 0xFF);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"Uart Data error!", "Receive Data format error!",
                                                          "Receive COM data timeout!!!"}));
}

// Answers READY with another text, over serial a format error.
class WrongReady : public sim::QuietDevice {
public:
    WrongReady() : QuietDevice({0xDF50, 0xDF50, 64, 64, 0xFF00, 1, "", "wrong"}) {}
    std::vector<sim::Report> onOutputReport(std::span<const std::uint8_t> report) override {
        QuietDevice::onOutputReport(report);
        // The same header and code as READY, but with text that is not the expected one.
        const DfuFrame reply = test::ReplyFrame(0x80, {'R', 'E', 'A', 'D', 'X'});
        return {sim::Report(reply.begin(), reply.end())};
    }
};

TEST_F(SerialLinkTest, ReadyWithoutItsTextIsAFormatErrorThenATimeOutThen0x80) {
    // The running download device is destroyed first, releasing its port, before the replacement
    // starts.
    device.reset();
    StartDevice(std::make_unique<WrongReady>());
    Open();
    waiter.inside = [&](ReplyEvent&) {
        AwaitMessage("Receive Data format error!");
        return WaitResult::TimedOut;
    };
    // Over serial the wrong text is a format error, yet after the time-out the code still comes
    // back as 0x80.
    EXPECT_EQ(Exchange(dfu::kReady), 0x80);
    // The link asked for exactly one wait, of 3500 ms, for the READY reply.
    EXPECT_EQ(waiter.asked, std::vector<std::chrono::milliseconds>{3500ms});
    EXPECT_EQ(messages.Texts(),
              (std::vector<std::string>{"Receive Data format error!", "Receive COM data timeout!!!"}));
}

TEST_F(SerialLinkTest, CancelDuringTheWaitEndsItAtOnce) {
    device.reset();
    StartDevice(std::make_unique<sim::QuietDevice>(sim::DeviceIdentity{}));  // never answers
    Open();
    // The window dispatches Cancel inside the wait: its handler stops the serial link.
    waiter.inside = [&](ReplyEvent& event) {
        // Stops the link from inside the wait, as the Cancel handler does. The real 3500 ms wait
        // that follows must then end early.
        serial.StopSerial();
        return ConditionReplyWaiter().Wait(event, 3500ms);
    };
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(dfu::kReady), 0xFF);
    // Staying under 3000 ms shows the wait ended before its own 3500 ms limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3000ms);
    EXPECT_FALSE(serial.Running());
    // A cancelled wait gives 0xFF with no message, unlike a time-out.
    EXPECT_TRUE(messages.Texts().empty());
}

// The port hangs up while a reply is awaited (the adapter is pulled): the wait ends
// by the reply event, not by its time-out, and the link counts as stopped; opening
// it again takes the port anew.
TEST_F(SerialLinkTest, APortThatHangsUpStopsTheLinkAndEndsTheWait) {
    device.reset();
    StartDevice(std::make_unique<sim::QuietDevice>(sim::DeviceIdentity{}));  // never answers
    Open();
    waiter.inside = [&](ReplyEvent& event) {
        // Destroying the device hangs up the pseudo-terminal during the wait. With a 10 s limit,
        // the test can only pass quickly if the hang-up ends the wait through the event.
        device.reset();
        return ConditionReplyWaiter().Wait(event, 10s);
    };
    EXPECT_EQ(Exchange(dfu::kReady), 0xFF);
    EXPECT_FALSE(serial.Running());
    // A hang-up is not reported as a time-out.
    EXPECT_TRUE(messages.Texts().empty()) << testing::PrintToString(messages.Texts());

    // Cleared so the second round waits for real.
    waiter.inside = nullptr;
    StartDevice(std::make_unique<sim::DownloadDevice>());
    Open();
    // The same SerialLink object works again with a new device on a newly mapped path.
    EXPECT_EQ(Exchange(dfu::kReady), 0x80);
}

TEST(ReplyEventTest, CloseEndsTheWaitAndIsConsumed) {
    ReplyEvent event;
    ConditionReplyWaiter waiter;
    // Closes the event from another thread while the main thread waits on it.
    std::thread closer([&] { event.Close(); });
    EXPECT_EQ(waiter.Wait(event, 60s), WaitResult::Closed);
    closer.join();
    // The Close was consumed by the first wait, so this Set makes the next wait report Signalled.
    // That signal is consumed in turn, so the 1 ms wait after it times out.
    event.Set();
    EXPECT_EQ(waiter.Wait(event, 60s), WaitResult::Signalled);
    EXPECT_EQ(waiter.Wait(event, 1ms), WaitResult::TimedOut);
}

}  // namespace
}  // namespace orv
