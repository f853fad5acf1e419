// What the journal says of the dialogs' operations on the in-process bus, against what
// crossed the bus: a device that answers nothing, and the exact bytes moved.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "journal/operation_journal.h"
#include "platform/linux/termios_port.h"
#include "sim/inproc_platform.h"
#include "sim/models/led_controller.h"
#include "sim/models/touch_controller.h"
#include "sim/models/updater_devices.h"
#include "tests/journal/memory_journal.h"
#include "tests/journal/temp_folder.h"
#include "ui/dialog/recording_view.h"
#include "link/reply_wait.h"
#include "engine/flash/flash_operations.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/recording_updater_view.h"
#include "updater/shell/updater_dialog.h"
#include "utility/shell/control_ids.h"
#include "access/credential_source.h"
#include "access/credential_table.h"
#include "utility/shell/utility_dialog.h"

namespace orv::journal {
namespace {

using test::MemoryJournal;

// Report bytes that crossed the bus since the trace was cleared, both ways.
struct Traffic {
    int out = 0;
    int in = 0;
    std::uint64_t bytes = 0;
};

Traffic TrafficOf(const sim::DeviceBus& bus) {
    Traffic traffic;
    for (const sim::TraceEntry& entry : bus.trace()) {
        ++(entry.toDevice ? traffic.out : traffic.in);
        traffic.bytes += entry.bytes.size();
    }
    return traffic;
}

// Orvane Utility's dialog logic on a bus with one device, journalling in memory.
struct UtilityBench {
    // Plugs the device, answering as asked, and starts the window, which connects.
    UtilityBench(std::unique_ptr<sim::DeviceModel> model, sim::AnswerMode mode)
        : device(platform.bus.plug(std::move(model))) {
        platform.bus.setAnswerMode(device, mode);
        dialog.OnInitDialog();
        view.SetChecked(utility::id::Debug, false);  // SET sends the strip settings
        dialog.OnClicked(utility::id::Debug);
    }
    // Clicks control and returns what crossed the bus meanwhile.
    Traffic Click(int control) {
        platform.bus.clearTrace();
        memory.entries.clear();
        dialog.OnClicked(control);
        return TrafficOf(platform.bus);
    }

    sim::InProcessPlatform platform;
    MemoryJournal memory;
    ui::RecordingView view;
    sim::DeviceId device;
    utility::CRID_Edezove_DezereDlg dialog{view, platform, utility::SystemCredentialSource(),
                                           StationHooks{&memory, {"Orvane Utility", kProgramVersion, "station"}, {}}};
};

class NoThreadMessages : public MessageSink {
public:
    void Show(const RomMessage&) override {}
};

// Flashwick's dialog logic and operations on a bus with one device, journalling in memory.
struct FlashwickBench {
    FlashwickBench(std::unique_ptr<sim::DeviceModel> model, sim::AnswerMode mode)
        : device(platform.bus.plug(std::move(model))) {
        platform.bus.setAnswerMode(device, mode);
        view.SetComboItems(updater::id::Port, {"USB", "COM1"});
        view.SetComboItems(updater::id::Baudrate,
                           {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
        dialog.OnInitDialog();
    }
    Traffic Click(int control) {
        platform.bus.clearTrace();
        memory.entries.clear();
        dialog.OnClicked(control);
        return TrafficOf(platform.bus);
    }

    static constexpr const char* kSettings = "/nonexistent/rovaruzo.ini";
    sim::InProcessPlatform platform;
    MemoryJournal memory;
    updater::RecordingUpdaterView view;
    platform::TermiosPorts ports;
    NoThreadMessages threadMessages;
    ConditionReplyWaiter waiter;
    engine::flash::FlashOperations operations{platform, ports, threadMessages, waiter};
    sim::DeviceId device;
    updater::CUSB_DOZ_ARDlg dialog{view, platform, operations, kSettings,
                                   StationHooks{&memory, {"Flashwick", kProgramVersion, "station"}, {}}};
};

// A touch controller that answers its first `answers` reports and then nothing, as one
// that hangs in the middle of an exchange.
class FallsSilent : public sim::TouchController {
public:
    explicit FallsSilent(int answers) : left(answers) {}
    std::vector<sim::Report> onOutputReport(std::span<const std::uint8_t> report) override {
        std::vector<sim::Report> replies = TouchController::onOutputReport(report);
        if (left == 0) return {};
        --left;
        return replies;
    }

private:
    int left;
};

// A Device in normal mode that never restarts: on a silent bus it takes every report,
// answers none and stays.
std::unique_ptr<sim::DeviceModel> StayingSilentDevice() {
    return std::make_unique<sim::DfuDevice>(sim::NormalDevice().identity());
}

using MakeDevice = std::function<std::unique_ptr<sim::DeviceModel>()>;

template <typename Model>
std::unique_ptr<sim::DeviceModel> Make() {
    return std::make_unique<Model>();
}

// Operations that show nothing when they succeed, on a device whose reply never comes,
// are journalled as not answered, never as a success. SET and the restart request to a
// cap-touch screen expect no reply: there the writes that went through are the success.
// Either way the bytes moved are those that crossed the bus.
struct SilentCase {
    const char* name;
    MakeDevice device;
    bool silentFromStart;  // otherwise from after the Connect at start
    int control;           // Orvane Utility: 0 for the Connect at start
    Result expected;
};

TEST(UtilitySilentSuccess, NeedsTheReplyItWaitsFor) {
    const SilentCase cases[] = {
        {"Connect, nothing answered", Make<sim::TouchController>, true, 0, Result::NotAnswered},
        {"Connect, the second request unanswered", [] { return std::make_unique<FallsSilent>(1); }, false, 0,
         Result::NotAnswered},
        {"Connect button, nothing answered", Make<sim::TouchController>, false, utility::id::Connect,
         Result::NotAnswered},
        {"Save unanswered", Make<sim::TouchController>, false, utility::id::Save, Result::NotAnswered},
        {"SET expects no reply", Make<sim::LedController>, false, utility::id::Set, Result::Success},
    };
    for (const SilentCase& c : cases) {
        SCOPED_TRACE(c.name);
        UtilityBench bench(c.device(), c.silentFromStart ? sim::AnswerMode::Silent : sim::AnswerMode::Normal);
        bench.platform.bus.setAnswerMode(bench.device, sim::AnswerMode::Silent);
        const Traffic traffic = c.control ? bench.Click(c.control) : TrafficOf(bench.platform.bus);
        ASSERT_EQ(bench.memory.entries.size(), 1u);
        const Entry& entry = bench.memory.entries.back();
        EXPECT_EQ(ResultText(entry.result), ResultText(c.expected)) << entry.message;
        EXPECT_EQ(entry.bytesMoved, traffic.bytes);
    }
}

TEST(FlashwickSilentSuccess, NeedsTheReplyItWaitsFor) {
    const SilentCase cases[] = {
        {"enter-download, nothing answered", StayingSilentDevice, true, 0, Result::NotAnswered},
        {"enter-download with the options, nothing answered", StayingSilentDevice, true, updater::id::Options,
         Result::NotAnswered},
        {"enter-download of a cap-touch screen expects no reply", Make<sim::TouchController>, true, 0,
         Result::Success},
    };
    for (const SilentCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlashwickBench bench(c.device(), sim::AnswerMode::Silent);
        if (c.control == updater::id::Options) {
            bench.view.SetChecked(updater::id::Options, true);
            bench.dialog.OnClicked(updater::id::Options);
        }
        const Traffic traffic = bench.Click(updater::id::Connect);
        ASSERT_EQ(bench.memory.entries.size(), 1u);
        const Entry& entry = bench.memory.entries.back();
        EXPECT_EQ(entry.operation, operation::EnterDownload);
        EXPECT_EQ(ResultText(entry.result), ResultText(c.expected)) << entry.message;
        EXPECT_GT(traffic.bytes, 0u);
        EXPECT_EQ(entry.bytesMoved, 0u);  // no firmware goes out
    }
}

// Each entry's bytes moved are the report bytes that crossed the bus during its
// operation, written and read: a whole connect, a save, a record read of many pieces,
// a SET of eight writes.
TEST(UtilityBytesMoved, AreTheReportsOfTheOperationBothWays) {
    struct Case {
        const char* name;
        MakeDevice device;
        int control;
        int out;  // reports written
        int in;   // reports read
    };
    const Case cases[] = {
        {"Connect", Make<sim::TouchController>, utility::id::Connect, 2, 2},
        {"Save", Make<sim::TouchController>, utility::id::Save, 1, 1},
        {"record read", Make<sim::TouchController>, utility::id::RecordRead, 13, 12},
        {"SET", Make<sim::LedController>, utility::id::Set, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UtilityBench bench(c.device(), sim::AnswerMode::Normal);
        const Traffic traffic = bench.Click(c.control);
        ASSERT_EQ(bench.memory.entries.size(), 1u);
        EXPECT_EQ(traffic.out, c.out);
        EXPECT_EQ(traffic.in, c.in);
        EXPECT_EQ(bench.memory.entries.back().bytesMoved, 64u * static_cast<unsigned>(c.out + c.in));
    }
}

// A download's entry counts the firmware bytes it sent, not the reports around them.
TEST(FlashwickBytesMoved, AreTheFirmwareBytesOfTheDownload) {
    TempFolder folder;
    const std::string file = (folder.path / "app.rom").string();
    std::ofstream(file, std::ios::binary) << std::string(3000, '\x5A');
    FlashwickBench bench(Make<sim::DownloadDevice>(), sim::AnswerMode::Normal);
    bench.view.recorded.chooserAnswers.push_back(file);
    bench.dialog.OnClicked(updater::id::Browse);
    const Traffic traffic = bench.Click(updater::id::Download);
    ASSERT_EQ(bench.memory.entries.size(), 1u);
    const Entry& entry = bench.memory.entries.back();
    ASSERT_EQ(entry.result, Result::Success) << entry.message;
    EXPECT_GT(traffic.out * 64, 3000);  // the whole firmware went out
    EXPECT_EQ(traffic.bytes, 64u * static_cast<unsigned>(traffic.out + traffic.in));
    EXPECT_EQ(entry.bytesMoved, 3072u);  // three whole pages of 1,024: the firmware padded with 0xFF
}

// A login names the operator of every later entry, whether the operator clicked
// "Login In" or pressed Enter in the PW edit.
TEST(UtilityOperator, IsNamedAfterEitherWayOfLoggingIn) {
    struct Way {
        const char* name;
        std::function<void(utility::CRID_Edezove_DezereDlg&, ui::RecordingView&)> logIn;
    };
    const Way ways[] = {
        {"Login In", [](auto& dialog, auto&) { dialog.OnClicked(utility::id::LoginIn); }},
        {"Enter in the PW edit",
         [](auto& dialog, auto& view) {
             view.FocusControl(utility::id::Password);
             dialog.OnKeyDown(ui::Key::Enter);
         }},
    };
    for (const Way& way : ways) {
        TempFolder folder;
        {
            std::ofstream(folder.path / "credentials", std::ios::binary) << utility::FormatCredentialTable(
                {{1, std::nullopt, "ST07", utility::HashPassword("pw-7", utility::HashCost::Minimal)}});
        }
        std::filesystem::permissions(folder.path / "credentials", std::filesystem::perms(0644));
        sim::InProcessPlatform platform;
        platform.bus.add<sim::TouchController>();
        MemoryJournal memory;
        ui::RecordingView view;
        // The test's account stands for root, so the table passes the trust checks.
        utility::CRID_Edezove_DezereDlg dialog{
            view, platform, utility::CredentialSource{folder.path, {}, geteuid(), geteuid()},
            StationHooks{&memory, {"Orvane Utility", kProgramVersion, "station"}, {}}};
        dialog.OnInitDialog();
        view.SetControlText(utility::id::Staff, "ST07");
        view.SetControlText(utility::id::Password, "pw-7");
        way.logIn(dialog, view);
        memory.entries.clear();
        dialog.OnClicked(utility::id::Save);
        ASSERT_EQ(memory.entries.size(), 1u) << way.name;
        EXPECT_EQ(memory.entries[0].operatorId, "ST07") << way.name;
        EXPECT_FALSE(memory.entries[0].role.empty()) << way.name;
    }
}

}  // namespace
}  // namespace orv::journal
