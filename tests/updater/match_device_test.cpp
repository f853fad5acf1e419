// MatchDevice after raw, header and no loads.
#include "protocol/match_device.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/updater/rom_fixtures.h"
#include "tests/updater/rom_message_printer.h"
#include "protocol/load_rom.h"

namespace orv {
namespace {

using test::Bytes;

// The expected result when the header's identity equals the active device. The test compares it as
// a whole (text, caption and icon), and failure output comes from the RomMessage printer.
const RomMessage kCheckOk{"Check OK, please click \"OK\"...\r\n\r\n", ":)",
                          MessageIcon::Information};
// The comma between the two sentences is U+FF0C, three bytes in UTF-8.
const RomMessage kNotMatched{
    "The USB VID PID is not matched\xEF\xBC\x8C" "Please select other firmware files...\r\n\r\n",
    ":(", MessageIcon::Warning};

constexpr std::uint16_t kVid = 0xDF53;
constexpr std::uint16_t kPid = 0x1A2B;

// Builds a 2,048-byte header file, then writes the product id at offset 80 and the vendor id at
// 82, low byte first. Seal runs last because both offsets lie inside the first 1,022 bytes that
// the header checksum at 1022 covers (headerLength 1,024 minus 2).
Bytes HeaderFor(std::uint16_t vid, std::uint16_t pid) {
    Bytes file = test::HeaderFile(2048);
    test::Put16(file, 82, vid);
    test::Put16(file, 80, pid);
    test::Seal(file);
    return file;
}

// The active identity differs from the file's. Neither an empty RomImage nor a raw image restricts
// the device, so both give a match with no message.
TEST(MatchDeviceTest, NoImageOrRawImageAlwaysMatchesSilently) {
    RomImage rom;
    const ActiveIdentity other{0x1234, 0x5678};
    MatchResult result = MatchDevice(rom, other);
    EXPECT_TRUE(result.matched);
    EXPECT_FALSE(result.message);

    // Raw bytes that hold a different identity where a header would keep it.
    Bytes raw = HeaderFor(kVid, kPid);
    // Put16 at 68 left 0x02 here as the marker's high byte; 0x03 removes the marker, so the same
    // bytes load as raw, with kPid and kVid still at 80 and 82.
    raw[69] = 0x03;
    ASSERT_TRUE(LoadRomBytes(rom, raw).Loaded());
    result = MatchDevice(rom, other);
    EXPECT_TRUE(result.matched);
    EXPECT_FALSE(result.message);
}

struct IdentityCase {
    const char* name;
    ActiveIdentity identity;
    bool matches;
};

// Lets failure output and the generated test names show the case's name instead of the struct's
// bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class HeaderMatchTest : public ::testing::TestWithParam<IdentityCase> {};

// Only an exact vendor and product pair matches; any mismatch still produces a message, the
// warning, rather than none.
TEST_P(HeaderMatchTest, NeedsBothIds) {
    RomImage rom;
    ASSERT_TRUE(LoadRomBytes(rom, HeaderFor(kVid, kPid)).Loaded());
    const MatchResult result = MatchDevice(rom, GetParam().identity);
    EXPECT_EQ(result.matched, GetParam().matches);
    EXPECT_EQ(result.message, GetParam().matches ? kCheckOk : kNotMatched);
}

// "Swapped" shows that each id is compared with its own field, not as an unordered pair;
// "NoDeviceTaken" shows that a zero identity never matches a header.
INSTANTIATE_TEST_SUITE_P(
    Identities, HeaderMatchTest,
    ::testing::Values(IdentityCase{"Both", {kVid, kPid}, true},
                      IdentityCase{"VendorDiffers", {0xDF54, kPid}, false},
                      IdentityCase{"ProductDiffers", {kVid, 0x1A2A}, false},
                      IdentityCase{"Swapped", {kPid, kVid}, false},
                      IdentityCase{"NoDeviceTaken", {0, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The empty load fails, and afterwards the image behaves like no image at all: the earlier header
// no longer restricts the match.
TEST(MatchDeviceTest, FailedLoadForgetsEarlierHeader) {
    RomImage rom;
    ASSERT_TRUE(LoadRomBytes(rom, HeaderFor(kVid, kPid)).Loaded());
    ASSERT_FALSE(LoadRomBytes(rom, Bytes{}).Loaded());
    const MatchResult result = MatchDevice(rom, ActiveIdentity{0x1111, 0x2222});
    EXPECT_TRUE(result.matched);
    EXPECT_FALSE(result.message);
}

}  // namespace
}  // namespace orv
