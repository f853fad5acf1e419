// Flashwick's four operations through the real dialog on the in-process bus: in every row
// the window's boxes, the engine's typed result (verdict and step), its journal entry and
// orvane's exit code for it agree.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/exit_codes.h"
#include "engine/flash/flash_operations.h"
#include "link/reply_wait.h"
#include "platform/linux/termios_port.h"
#include "protocol/rom_header.h"
#include "sim/inproc_platform.h"
#include "sim/models/updater_devices.h"
#include "tests/journal/memory_journal.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/flashwick_fixture.h"
#include "tests/updater/rom_fixtures.h"
#include "updater/shell/control_ids.h"
#include "updater/shell/recording_updater_view.h"
#include "updater/shell/updater_dialog.h"

namespace orv::engine::flash {
namespace {

using namespace std::chrono_literals;
using cli::ExitCode;
namespace id = updater::id;

constexpr int kNoAnswer = -1;

// A device that answers the first frame of one code with another reply code, or not at
// all (kNoAnswer).
template <typename Model, std::uint8_t code, int answer>
class Faulty : public Model {
protected:
    sim::Report Answer(std::span<const std::uint8_t, 64> frame) override {
        if (frame[3] == code && !faulted) {
            faulted = true;
            return answer == kNoAnswer ? sim::Report{} : this->Reply(static_cast<std::uint8_t>(answer));
        }
        return Model::Answer(frame);
    }

private:
    bool faulted = false;
};

using Plug = std::function<void(sim::DeviceBus&)>;

template <typename Model>
void One(sim::DeviceBus& bus) {
    bus.add<Model>();
}
void Nothing(sim::DeviceBus&) {}
// The Device in normal mode whose firmware takes frames but never restarts.
class HungDevice : public sim::DfuDevice {
public:
    HungDevice() : DfuDevice(Identity()) {}

private:
    static sim::DeviceIdentity Identity() {
        sim::DeviceIdentity identity;
        identity.vendorId = 0x1AAD;
        identity.productId = 0x000F;
        return identity;
    }
};
void SilentDevice(sim::DeviceBus& bus) {
    bus.setAnswerMode(bus.idOf(bus.add<sim::NormalDevice>()), sim::AnswerMode::Silent);
}

class NoThreadMessages : public MessageSink {
public:
    void Show(const RomMessage&) override {}
};

// The engine's operations as the dialog calls them, keeping the last typed result. A
// transfer looks at this cancel flag, as orvane's transfers look at Ctrl-C's.
class KeptOperations : public Operations {
public:
    explicit KeptOperations(FlashOperations& inner) : inner(inner) {}

    void ClearTransferState() override { inner.ClearTransferState(); }
    Result Download(const FlashRequest& request, FlashDevice& device, FlashEvents& events) override {
        return Keep(inner.Download(WithCancel(request), device, events));
    }
    Result Erase(const FlashRequest& request, FlashDevice& device, FlashEvents& events) override {
        return Keep(inner.Erase(WithCancel(request), device, events));
    }
    Result EnterDownload(const FlashRequest& request, FlashDevice& device, FlashEvents& events) override {
        return Keep(inner.EnterDownload(WithCancel(request), device, events));
    }
    Result RestoreDefaults(const FlashRequest& request, FlashDevice& device, FlashEvents& events) override {
        return Keep(inner.RestoreDefaults(WithCancel(request), device, events));
    }
    void StopSerialLink() override { inner.StopSerialLink(); }
    bool SerialLinkRunning() const override { return inner.SerialLinkRunning(); }

    std::atomic<bool> cancel = false;
    std::optional<Result> last;

private:
    FlashRequest WithCancel(FlashRequest request) const {
        request.cancel = &cancel;
        return request;
    }
    Result Keep(Result result) {
        last = result;
        return result;
    }

    FlashOperations& inner;
};

// Calls back at every position the progress bar is given.
class ProgressView : public updater::RecordingUpdaterView {
public:
    void SetProgressPosition(int control, int position) override {
        RecordingUpdaterView::SetProgressPosition(control, position);
        if (control == id::Progress && onPosition) onPosition(position);
    }
    std::function<void(int)> onPosition;
};

// Good: a file without a header; Header: one made for the download device.
enum class File { Good, Header, Refused, NotChosen };
// What happens during the operation: after the second data piece went through, or while
// a box of the running transfer is open (the watch ticks then).
enum class Midway { Nothing, Unplug, Cancel, UnplugInBox };

struct Box {
    std::string text;
    std::string caption;
    bool operator==(const Box&) const = default;
};

void PrintTo(const Box& box, std::ostream* out) {
    *out << '"' << box.caption << ": " << box.text << '"';
}

struct Row {
    const char* name;
    int button;
    Plug plug;
    File file;
    Midway midway;
    std::vector<Box> boxes;
    Verdict verdict;
    const char* step;
    std::uint64_t bytesMoved;
    ExitCode code;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// A firmware file with a header made for the download device, and the box its load shows.
orv::test::Bytes HeaderBytes() {
    orv::test::Bytes bytes = orv::test::HeaderFile(1024 + 3000);
    orv::test::Put16(bytes, rom_offset::usbVid, 0xDF50);
    orv::test::Put16(bytes, rom_offset::usbPid, 0xDF50);
    orv::test::Seal(bytes);
    return bytes;
}
Box HeaderBox() {
    const orv::test::Bytes bytes = HeaderBytes();
    return {RomInfoText(ParseRomHeader(std::span<const std::uint8_t, kRomHeaderSize>(bytes.data(), kRomHeaderSize))),
            ":)"};
}

// A 3,000-byte file goes out as three whole pages of 1,024 bytes, in packages of at most
// 55 data bytes.
constexpr std::uint64_t kWhole = 3072;
constexpr std::uint64_t kTwoPieces = 2 * 55;

const char* const kCompleted = "Download completed......";
const char* const kAnnounce =
    "The device is failed to enter download mode!!!\r\nIt will enter download mode after pressing yes!!!";

const Row kRows[] = {
    {"DownloadSuccess", id::Download, One<sim::DownloadDevice>, File::Good, Midway::Nothing,
     {{kCompleted, ":)"}}, Verdict::Success, "", kWhole, ExitCode::Success},
    {"DownloadEnterRefused", id::Download, One<Faulty<sim::DownloadDevice, dfu::kEnterDownload, 0x91>>, File::Good,
     Midway::Nothing, {{"The device can not enter download mode!!!", ":("}}, Verdict::Refused, "enter", 0,
     ExitCode::Failed},
    {"DownloadReadyNotAnswered", id::Download, One<Faulty<sim::DownloadDevice, dfu::kReady, kNoAnswer>>,
     File::Good, Midway::Nothing, {{"Receive USB data timeout!!!", "Error"}, {"The device is not ready!!!", ":("}},
     Verdict::NotAnswered, "ready", 0, ExitCode::Failed},
    // The stop command's wrong answer is a failure even though its box wears ":)".
    {"DownloadStopAnsweredWrong", id::Download, One<Faulty<sim::DownloadDevice, dfu::kStop, 0x82>>, File::Good,
     Midway::Nothing, {{"The stop command error......", ":)"}}, Verdict::Failed, "stop", kWhole, ExitCode::Failed},
    {"DownloadNoDevice", id::Download, Nothing, File::Good, Midway::Nothing, {{"Not found Device!!!", "Error"}},
     Verdict::NoDevice, "find", 0, ExitCode::NoDevice},
    {"DownloadFileRefused", id::Download, One<sim::DownloadDevice>, File::Refused, Midway::Nothing,
     {{"Open file failed!!!\r\n \r\n Please select other firmware files...", ":("}},
     Verdict::FileRefused, "file", 0, ExitCode::FileRefused},
    {"DownloadUnpluggedDuringData", id::Download, One<sim::DownloadDevice>, File::Good, Midway::Unplug,
     {{"The data packet error!!!", ":("}}, Verdict::Failed, "data", kTwoPieces, ExitCode::Failed},
    // The device leaves while the identity check's box is open, before the start command.
    {"DownloadGoneWhileABoxIsOpen", id::Download, One<sim::DownloadDevice>, File::Header, Midway::UnplugInBox,
     {HeaderBox(), {"Check OK, please click \"OK\"...\r\n\r\n", ":)"}, {"Not found Device!!!", "Error"}},
     Verdict::Failed, "start", 0, ExitCode::Failed},
    {"DownloadCancelledDuringData", id::Download, One<sim::DownloadDevice>, File::Good, Midway::Cancel, {},
     Verdict::Cancelled, "data", kTwoPieces, ExitCode::Cancelled},

    {"EraseSuccess", id::Erase, One<sim::DownloadDevice>, File::Good, Midway::Nothing, {{kCompleted, ":)"}},
     Verdict::Success, "", kWhole, ExitCode::Success},
    {"EraseStartRefused", id::Erase, One<Faulty<sim::DownloadDevice, dfu::kStart, 0x82>>, File::Good,
     Midway::Nothing, {{"The download command error!!!", ":("}}, Verdict::Refused, "start", 0, ExitCode::Failed},
    {"EraseNoFileChosen", id::Erase, One<sim::DownloadDevice>, File::NotChosen, Midway::Nothing,
     {{"ROM file is not load!!!", "Error"}}, Verdict::FileRefused, "file", 0, ExitCode::FileRefused},

    {"DefaultSuccess", id::Default, One<sim::NormalDevice>, File::NotChosen, Midway::Nothing,
     {{"Restore factory settings successfully :)", ":)"}}, Verdict::Success, "", 0, ExitCode::Success},
    {"DefaultRefused", id::Default, One<Faulty<sim::NormalDevice, dfu::kLoadDefaults, 0x91>>, File::NotChosen,
     Midway::Nothing, {{"Load default setting failed!!!", ":("}}, Verdict::Refused, "defaults", 0,
     ExitCode::Failed},
    {"DefaultNoDevice", id::Default, Nothing, File::NotChosen, Midway::Nothing,
     {{"Load default setting failed!!!", ":("}}, Verdict::NoDevice, "find", 0, ExitCode::NoDevice},

    {"ConnectSuccess", id::Connect, One<sim::NormalDevice>, File::NotChosen, Midway::Nothing, {}, Verdict::Success,
     "", 0, ExitCode::Success},
    {"ConnectNotAnswered", id::Connect, One<Faulty<HungDevice, dfu::kEnterDownload, kNoAnswer>>, File::NotChosen,
     Midway::Nothing, {{"Receive USB data timeout!!!", "Error"}, {kAnnounce, ":("}}, Verdict::NotAnswered, "enter",
     0, ExitCode::Failed},
    // The Device restarts without answering: the read ends when it leaves the bus, and by
    // the fallback it is gone.
    {"ConnectLeftWithoutAnswer", id::Connect, SilentDevice, File::NotChosen, Midway::Nothing,
     {{"Receive USB data timeout!!!", "Error"}, {kAnnounce, ":("}, {kAnnounce, ":("}}, Verdict::Failed, "enter", 0,
     ExitCode::Failed},
    {"ConnectNoDevice", id::Connect, Nothing, File::NotChosen, Midway::Nothing, {{kAnnounce, ":("}, {kAnnounce, ":("}},
     Verdict::NoDevice, "find", 0, ExitCode::NoDevice},
};

class FlashOperationsTable : public ::testing::TestWithParam<Row> {
protected:
    FlashOperationsTable() {
        view.SetComboItems(id::Port, updater::test::kPortItems);
        view.SetComboItems(id::Baudrate, updater::test::kBaudItems);
    }

    // Chooses the firmware as an operator does; a file the window refused at Browse is
    // typed in again, as an operator may.
    void Choose(File kind) {
        if (kind == File::NotChosen) return;
        const std::filesystem::path file = folder.path / "firmware.rom";
        orv::test::Bytes bytes;
        if (kind == File::Good) bytes = orv::test::RawFile(3000);
        if (kind == File::Header) bytes = HeaderBytes();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        view.recorded.chooserAnswers.push_back(file.string());
        dialog.OnClicked(id::Browse);
        view.SetControlText(id::PathLine, file.string());
        dialog.OnTextChanged(id::PathLine);
    }

    sim::InProcessPlatform platform;
    ProgressView view;
    platform::TermiosPorts ports;
    NoThreadMessages threadMessages;
    ConditionReplyWaiter waiter;
    journal::test::MemoryJournal memory;
    orv::test::TempFolder folder{"engine-table"};
    FlashOperations engine{platform, ports, threadMessages, waiter};
    KeptOperations operations{engine};
    updater::CUSB_DOZ_ARDlg dialog{view, platform, operations, "/nonexistent/rovaruzo.ini",
                                   journal::StationHooks{&memory, {"Flashwick", "test", "station"}, {}}};
};

TEST_P(FlashOperationsTable, BoxesResultJournalAndExitCodeAgree) {
    const Row& row = GetParam();
    row.plug(platform.bus);
    dialog.OnInitDialog();
    Choose(row.file);
    platform.fakeClock.advance(500ms);
    dialog.OnTimer(1);
    view.recorded.messages.clear();
    memory.entries.clear();
    view.onPosition = [&](int position) {
        if (position != 2) return;
        if (row.midway == Midway::Unplug) platform.bus.unplug(0);
        if (row.midway == Midway::Cancel) operations.cancel = true;
    };
    view.whileMessageOpen = [&] {
        if (row.midway != Midway::UnplugInBox || dialog.State().busy != 1) return;
        platform.bus.unplug(0);
        platform.fakeClock.advance(500ms);
        dialog.OnTimer(1);
    };

    dialog.OnClicked(row.button);

    // The boxes, in order.
    std::vector<Box> boxes;
    for (const auto& m : view.recorded.messages) boxes.push_back({m.text, m.caption});
    EXPECT_EQ(boxes, row.boxes);
    // The engine's typed result.
    ASSERT_TRUE(operations.last);
    const Result& result = *operations.last;
    EXPECT_EQ(VerdictText(result.verdict), VerdictText(row.verdict));
    EXPECT_EQ(result.step, row.step);
    EXPECT_EQ(result.bytesMoved, row.bytesMoved);
    // The journal entry tells that result and every box the window showed, in order, as
    // "caption: text".
    ASSERT_EQ(memory.entries.size(), 1u);
    const journal::Entry& entry = memory.entries.front();
    EXPECT_EQ(VerdictText(entry.result), VerdictText(row.verdict)) << entry.message;
    std::string told;
    for (const Box& box : boxes)
        told += (told.empty() ? "" : "\n") + (box.caption.empty() ? box.text : box.caption + ": " + box.text);
    EXPECT_EQ(entry.message, told);
    EXPECT_EQ(entry.bytesMoved, row.bytesMoved);
    // orvane exits with the one code of that verdict.
    EXPECT_EQ(cli::CodeOf(entry.result), row.code);
}

INSTANTIATE_TEST_SUITE_P(Operations, FlashOperationsTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::engine::flash
