// Flashwick's operations through the real dialog on the in-process bus: in every row the
// window's boxes, the engine's typed result as journalled, and orvane's exit code for that
// verdict agree.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "cli/exit_codes.h"
#include "engine/flash/flash_operations.h"
#include "link/reply_wait.h"
#include "platform/linux/termios_port.h"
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
namespace id = updater::id;

// A download device that answers the first frame of one code with another code, or not
// at all.
class FaultyDevice : public sim::DownloadDevice {
public:
    FaultyDevice(std::uint8_t code, std::optional<std::uint8_t> answer) : code(code), answer(answer) {}

protected:
    sim::Report Answer(std::span<const std::uint8_t, 64> frame) override {
        if (frame[3] == code && !faulted) {
            faulted = true;
            return answer ? Reply(*answer) : sim::Report{};
        }
        return DownloadDevice::Answer(frame);
    }

private:
    std::uint8_t code;
    std::optional<std::uint8_t> answer;
    bool faulted = false;
};

class NoThreadMessages : public MessageSink {
public:
    void Show(const RomMessage&) override {}
};

struct Row {
    const char* name;
    int devices;                       // download devices plugged
    std::uint8_t faultCode;            // 0xFF: none
    std::optional<std::uint8_t> answer;
    bool goodFile;
    Verdict verdict;
    const char* lastBox;
    const char* lastCaption;
};

const Row kRows[] = {
    {"Success", 1, 0xFF, std::nullopt, true, Verdict::Success, "Download completed......", ":)"},
    {"EnterRefused", 1, dfu::kEnterDownload, 0x91, true, Verdict::Refused,
     "The device can not enter download mode!!!", ":("},
    {"ReadyNotAnswered", 1, dfu::kReady, std::nullopt, true, Verdict::NotAnswered,
     "The device is not ready!!!", ":("},
    // The stop command's wrong answer is a failure even though its box wears ":)".
    {"StopAnsweredWrong", 1, dfu::kStop, 0x82, true, Verdict::Failed, "The stop command error......", ":)"},
    {"NoDevice", 0, 0xFF, std::nullopt, true, Verdict::NoDevice, "Not found Device!!!", "Error"},
    {"FileRefused", 1, 0xFF, std::nullopt, false, Verdict::FileRefused, nullptr, nullptr},
};

class FlashOperationsTable : public ::testing::TestWithParam<Row> {
protected:
    FlashOperationsTable() {
        view.SetComboItems(id::Port, updater::test::kPortItems);
        view.SetComboItems(id::Baudrate, updater::test::kBaudItems);
    }

    sim::InProcessPlatform platform;
    updater::RecordingUpdaterView view;
    platform::TermiosPorts ports;
    NoThreadMessages threadMessages;
    ConditionReplyWaiter waiter;
    journal::test::MemoryJournal memory;
    orv::test::TempFolder folder{"engine-table"};
    FlashOperations operations{platform, ports, threadMessages, waiter};
    updater::CUSB_DOZ_ARDlg dialog{view, platform, operations, "/nonexistent/rovaruzo.ini",
                                   journal::StationHooks{&memory, {"Flashwick", "test", "station"}, {}}};
};

TEST_P(FlashOperationsTable, BoxesResultJournalAndExitCodeAgree) {
    const Row& row = GetParam();
    for (int i = 0; i < row.devices; ++i) platform.bus.plug(std::make_unique<FaultyDevice>(row.faultCode, row.answer));
    const std::filesystem::path file = folder.path / "firmware.rom";
    const orv::test::Bytes bytes = row.goodFile ? orv::test::RawFile(3000) : orv::test::Bytes{};
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    dialog.OnInitDialog();
    view.recorded.chooserAnswers.push_back(file.string());
    dialog.OnClicked(id::Browse);
    // A file the window refused at Browse is typed in again, as an operator may.
    view.SetControlText(id::PathLine, file.string());
    dialog.OnTextChanged(id::PathLine);
    platform.fakeClock.advance(500ms);
    dialog.OnTimer(1);
    view.recorded.messages.clear();
    memory.entries.clear();

    dialog.OnClicked(id::Download);

    ASSERT_EQ(memory.entries.size(), 1u);
    const journal::Entry& entry = memory.entries.front();
    EXPECT_EQ(VerdictText(entry.result), VerdictText(row.verdict)) << entry.message;
    // The entry tells every box the window showed, in order, as "caption: text".
    std::string boxes;
    for (const auto& m : view.recorded.messages)
        boxes += (boxes.empty() ? "" : "\n") + (m.caption.empty() ? m.text : m.caption + ": " + m.text);
    EXPECT_EQ(entry.message, boxes);
    if (row.lastBox) {
        ASSERT_FALSE(view.recorded.messages.empty());
        EXPECT_EQ(view.recorded.messages.back().text, row.lastBox);
        EXPECT_EQ(view.recorded.messages.back().caption, row.lastCaption);
    }
    EXPECT_EQ(entry.bytesMoved, row.verdict == Verdict::Success || row.verdict == Verdict::Failed ? 3072u : 0u);
    // orvane exits with the one code of the verdict.
    EXPECT_EQ(cli::CodeOf(entry.result), cli::CodeOf(row.verdict));
    EXPECT_EQ(cli::CodeOf(entry.result) == cli::ExitCode::Success, row.verdict == Verdict::Success);
}

INSTANTIATE_TEST_SUITE_P(Download, FlashOperationsTable, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::engine::flash
