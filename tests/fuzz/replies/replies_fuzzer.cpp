// Runs Orvane Utility's dialog handlers (start-up and Connect with the parameter block
// read, the production record Read, the event log capture) against an in-process
// device whose every reply comes from the input. Besides sanitizer findings it aborts
// when the handlers spend more fake time than their time-outs add up to, or a message
// box has no text.
//
// Input: byte 0 bit 0 makes the device an LED controller (else a touch controller).
// Then, for each output report the device takes: one control byte, odd for no reply;
// even, followed by the 64-byte reply (cut short by the end of the input: zero-filled).
// Once the input is used up the device answers nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/inproc_platform.h"
#include "sim/models/device_model.h"
#include "ui/dialog/recording_view.h"
#include "utility/shell/control_ids.h"
#include "utility/shell/utility_dialog.h"

namespace {

using namespace orv;
using namespace std::chrono_literals;

constexpr std::size_t kReportLength = 64;
// Far more than every time-out of the run together (76 log pieces, up to 38 record
// pieces and four Connects), so only a handler that keeps waiting reaches it.
constexpr std::chrono::milliseconds kTimeBound = 5min;

void Require(bool condition) {
    if (!condition) std::abort();
}

class ScriptedDevice : public sim::DeviceModel {
public:
    ScriptedDevice(bool led, std::span<const std::uint8_t> script) : script(script) {
        id.vendorId = led ? 0x126C : 0x2965;
        id.productId = led ? 0x4352 : 0x5023;
        id.name = "scripted";
    }
    const sim::DeviceIdentity& identity() const override { return id; }
    std::vector<sim::Report> onOutputReport(std::span<const std::uint8_t>) override {
        if (script.empty()) return {};
        const bool silent = script[0] & 1;
        script = script.subspan(1);
        if (silent) return {};
        sim::Report reply(kReportLength, 0);
        const std::size_t taken = std::min(kReportLength, script.size());
        std::copy_n(script.begin(), taken, reply.begin());
        script = script.subspan(taken);
        return {reply};
    }

private:
    sim::DeviceIdentity id;
    std::span<const std::uint8_t> script;
};

// One scratch folder for the whole run, removed when the fuzzer ends; kept on the heap
// so that it outlives the static objects destroyed before the removal runs.
std::filesystem::path* scratch = nullptr;

const std::filesystem::path& ScratchFolder() {
    if (!scratch) {
        std::string name = (std::filesystem::temp_directory_path() / "orv_replies_XXXXXX").string();
        Require(::mkdtemp(name.data()) != nullptr);
        scratch = new std::filesystem::path(name);
        std::atexit([] { std::filesystem::remove_all(*scratch); });
    }
    return *scratch;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::filesystem::path logFile = ScratchFolder() / "capture.RecLog";

    sim::InProcessPlatform platform;
    platform.bus.plug(std::make_unique<ScriptedDevice>(data[0] & 1, std::span(data + 1, size - 1)));
    ui::RecordingView view;
    view.chooserAnswers.push_back(logFile.string());
    utility::CRID_Edezove_DezereDlg dialog(view, platform);

    dialog.OnInitDialog();
    dialog.OnClicked(utility::id::Connect);
    dialog.OnClicked(utility::id::RecordRead);
    dialog.OnClicked(utility::id::LogRecord);

    std::filesystem::remove(logFile);
    Require(platform.fakeClock.now() < kTimeBound);
    for (const ui::RecordedMessage& message : view.messages) Require(!message.text.empty());
    return 0;
}
