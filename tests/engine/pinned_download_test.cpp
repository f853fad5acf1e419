// A download that pins the firmware's SHA-256: the bytes as loaded for the transfer are
// checked, raw and header files alike, before the first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/flash/flash_operations.h"
#include "link/device_check.h"
#include "link/reply_wait.h"
#include "platform/linux/termios_port.h"
#include "protocol/rom_header.h"
#include "protocol/sha256.h"
#include "sim/inproc_platform.h"
#include "sim/models/updater_devices.h"
#include "tests/support/temp_folder.h"
#include "tests/updater/rom_fixtures.h"

namespace orv::engine::flash {
namespace {

// Discards every ROM message, so the download runs without any display behind it.
class NoMessages : public MessageSink {
public:
    void Show(const RomMessage&) override {}
};

class RecordingEvents : public FlashEvents {
public:
    // Keeps only each notice's text, so the failing cases can compare the last one with the
    // expected refusal; Ask always answers yes, so no question can stop a download.
    void Tell(const Notice& notice) override { told.push_back(notice.text); }
    void Progress(int, int) override {}
    bool Ask(const std::string&, const std::string&) override { return true; }
    std::vector<std::string> told;
};

enum class Kind { Raw, Header };
// None leaves firmwareSha256 unset, Same pins the file's own hash, and Other pins a hash that
// differs from it only in the lowest bit of its first byte.
enum class Pin { None, Same, Other };

struct PinCase {
    const char* name;
    Kind kind;
    Pin pin;
    Verdict verdict;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const PinCase& c, std::ostream* out) { *out << c.name; }

// A firmware file the download device takes.
test::Bytes FileOf(Kind kind) {
    // A raw file is 3000 bytes; the header file is 1024 + 3000 = 4024 bytes, which gives it the
    // same payload size as the raw file.
    if (kind == Kind::Raw) return test::RawFile(3000);
    test::Bytes bytes = test::HeaderFile(1024 + 3000);
    test::Put16(bytes, rom_offset::usbVid, 0xDF50);
    test::Put16(bytes, rom_offset::usbPid, 0xDF50);
    // Runs after both 16-bit fields are written, so the fields are already in place when Seal is
    // called.
    test::Seal(bytes);
    return bytes;
}

class PinnedDownload : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinnedDownload, SendsOnlyTheBytesAsPinned) {
    const PinCase& c = GetParam();
    sim::InProcessPlatform platform;
    // Plugged in before the link, finder and census exist, so TakeCensus can find it.
    auto& device = platform.bus.add<sim::DownloadDevice>();
    test::TempFolder folder{"pinned-download"};
    const std::string path = (folder.path / "firmware.rom").string();
    const test::Bytes bytes = FileOf(c.kind);
    // The file is written out in full before Download opens it, so the bytes that are hashed are
    // the bytes on disk.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    HidLink link(platform.hid(), LinkFlavor::Updater);
    HidFinder finder(platform.hid(), link);
    const DeviceCensus census = TakeCensus(finder, UsbSettings{});
    RomImage rom;
    platform::TermiosPorts ports;
    NoMessages messages;
    ConditionReplyWaiter waiter;
    FlashOperations operations(platform, ports, messages, waiter);
    FlashDevice flashDevice{link, finder, census, rom};
    RecordingEvents events;

    FlashRequest request;
    request.firmwarePath = path;
    request.firmwareChosen = true;
    Sha256 other = Sha256Of(bytes);
    // Built in every case so the refusal text can name it; flipping one bit guarantees it can
    // never equal the true hash.
    other[0] ^= 1;
    if (c.pin == Pin::Same) request.firmwareSha256 = Sha256Of(bytes);
    if (c.pin == Pin::Other) request.firmwareSha256 = other;
    platform.bus.clearTrace();
    const Result result = operations.Download(request, flashDevice, events);

    EXPECT_EQ(VerdictText(result.verdict), VerdictText(c.verdict));
    // On success the device must have seen the transfer run to its stop; nothing else is checked.
    if (c.verdict == Verdict::Success) {
        EXPECT_TRUE(device.Stopped());
        return;
    }
    // A refusal must come at the file step, before any link work.
    EXPECT_EQ(result.step, step::kFile);
    ASSERT_FALSE(events.told.empty());
    EXPECT_EQ(events.told.back(), "firmware file " + path + " changed: its SHA-256 is " + Sha256Hex(bytes) +
                                      ", not " + HexOf(other) + " as pinned");
    // No traced entry may go to the device: the mismatch must be caught before the first frame.
    for (const sim::TraceEntry& entry : platform.bus.trace()) EXPECT_FALSE(entry.toDevice);
}

// Each case takes its name from PinCase::name, so runs show as Cases/RawOtherPin and so on.
INSTANTIATE_TEST_SUITE_P(Cases, PinnedDownload,
                         ::testing::Values(PinCase{"RawUnpinned", Kind::Raw, Pin::None, Verdict::Success},
                                           PinCase{"RawAsPinned", Kind::Raw, Pin::Same, Verdict::Success},
                                           PinCase{"HeaderAsPinned", Kind::Header, Pin::Same, Verdict::Success},
                                           PinCase{"RawOtherPin", Kind::Raw, Pin::Other, Verdict::FileRefused},
                                           PinCase{"HeaderOtherPin", Kind::Header, Pin::Other,
                                                   Verdict::FileRefused}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::engine::flash
