// Golden frames of every command, the data packages and their page layouts, the
// reply check and the link choice table.
#include <gtest/gtest.h>

#include "protocol/checksum8.h"
#include "tests/updater/dfu_test_support.h"
#include "link/download_link.h"

namespace orv {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks what BuildCommandFrame and BuildDataPackage write byte by byte, how PlanPages splits data
// into pages of 55-byte packages and what it refuses, what CheckReply returns, and which route
// each census gets. Each frame checked here starts with a start byte, 'Q', 'L' and a command code,
// and ends with a Checksum8 of its first 63 bytes in byte 63. The start frame's checksum over its
// first 16 bytes becomes the plan's scramble byte, and data package bytes are XORed with it. Slice
// and AllAre take the half-open range from..to of a frame.
Bytes Slice(const DfuFrame& f, std::size_t from, std::size_t to) { return Bytes(f.begin() + from, f.begin() + to); }

bool AllAre(const DfuFrame& f, std::size_t from, std::size_t to, std::uint8_t value) {
    return std::all_of(f.begin() + from, f.begin() + to, [&](std::uint8_t b) { return b == value; });
}

TEST(DfuFrameTest, StartFrameCarriesLengthAddressesAndScrambleByte) {
    TransferPlan plan;
    plan.startAddress = 0x08003000;
    plan.endAddress = 0x0801F800;
    DfuFrame frame{};
    BuildCommandFrame(dfu::kStart, {}, {}, 0x0001C800, plan, frame);
    EXPECT_EQ(Slice(frame, 0, 4), (Bytes{5, 'Q', 'L', 1}));
    // The data length 0x0001C800, then the start and end addresses, each as four bytes with the
    // least significant first: 0x0001C800 becomes 00 C8 01 00.
    EXPECT_EQ(Slice(frame, 4, 16), (Bytes{0x00, 0xC8, 0x01, 0x00, 0x00, 0x30, 0x00, 0x08, 0x00, 0xF8, 0x01, 0x08}));
    EXPECT_EQ(frame[16], Checksum8(frame.data(), 16));
    // The build writes the scramble byte back into the plan, so data packages built later use it.
    EXPECT_EQ(plan.scrambleByte, frame[16]);
    EXPECT_TRUE(AllAre(frame, 17, 63, 0xFF));
    EXPECT_EQ(frame[63], Checksum8(frame.data(), 63));
}

struct CommandCase {
    const char* name;
    std::uint8_t code;
    DeviceCensus census;
    Bytes head;  // bytes 0.. as expected
    std::uint8_t fill;
};

class CommandFrameTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandFrameTest, LayoutAndFill) {
    const CommandCase& c = GetParam();
    DfuFrame reply{};
    // Distinct reply bytes from 0x40 upward let a copied block be told apart from any fill.
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(0x40 + i);
    TransferPlan plan;
    DfuFrame frame{};
    BuildCommandFrame(c.code, c.census, reply, 0, plan, frame);
    EXPECT_EQ(Slice(frame, 0, c.head.size()), c.head);
    // WriteSettings carries bytes 4 to 62 of the last reply instead of a fill.
    if (c.code == dfu::kWriteSettings) {
        EXPECT_EQ(Slice(frame, 4, 63), Slice(reply, 4, 63));  // the last reply's block
    } else {
        EXPECT_TRUE(AllAre(frame, c.head.size(), 63, c.fill));
    }
    EXPECT_EQ(frame[63], Checksum8(frame.data(), 63));
}

// Sets only the named counter to 1 through the member pointer; the census's other fields keep
// their defaults.
DeviceCensus Census(std::uint16_t DeviceCensus::*field) {
    DeviceCensus c;
    c.*field = 1;
    return c;
}

// The census picks the start byte: 0x76 for a cap touch device, 0x62 for an LED strip, 5
// otherwise. One cap touch device with one LED strip still gives 0x76, while two cap touch devices
// give 5. The three settings commands fill with 0x00, the others with 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandFrameTest,
    testing::Values(
        CommandCase{"Ready", 0, {}, {5, 'Q', 'L', 0, 'R', 'E', 'A', 'D', 'Y', 0x88, 0x02}, 0xFF},
        CommandCase{"Stop", 3, {}, {5, 'Q', 'L', 3}, 0xFF},
        CommandCase{"EnterDownload", 16, Census(&DeviceCensus::downloadCount), {5, 'Q', 'L', 16}, 0xFF},
        CommandCase{"EnterDownloadCapTouch", 16, Census(&DeviceCensus::capTouchCount), {0x76, 'Q', 'L', 16}, 0xFF},
        CommandCase{"EnterDownloadLedStrip", 16, Census(&DeviceCensus::ledStripCount), {0x62, 'Q', 'L', 16}, 0xFF},
        CommandCase{"StopCapTouchBeforeLed", 3, DeviceCensus{0, 0, 0, 0, 1, 1}, {0x76, 'Q', 'L', 3}, 0xFF},
        CommandCase{"StopTwoCapTouch", 3, DeviceCensus{0, 0, 0, 0, 2, 0}, {5, 'Q', 'L', 3}, 0xFF},
        CommandCase{"WriteSettings", 107, {}, {5, 'Q', 'L', 107}, 0x00},
        CommandCase{"ReadSettings", 108, Census(&DeviceCensus::capTouchCount), {5, 'Q', 'L', 108}, 0x00},
        CommandCase{"LoadDefaults", 110, {}, {5, 'Q', 'L', 110}, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

struct PageCase {
    std::uint32_t pageLength;
    std::uint8_t packagesPerPage;
    std::uint32_t lastLength;
};

class PageLayoutTest : public testing::TestWithParam<PageCase> {};

TEST_P(PageLayoutTest, PackagesPerPageAndLastLength) {
    const PageCase& c = GetParam();
    TransferPlan plan;
    ASSERT_EQ(PlanPages(plan, 5000, c.pageLength), std::nullopt);
    EXPECT_EQ(plan.packagesPerPage, c.packagesPerPage);
    for (std::uint16_t p = 0; p + 1 < plan.packagesPerPage; ++p) EXPECT_EQ(PackageLength(plan, p), 55u);
    EXPECT_EQ(PackageLength(plan, plan.packagesPerPage - 1), c.lastLength);
}

// 1024 bytes are 18 packages of 55 (990) plus one of 34, so 19. 1100 and 14025 are exact multiples
// of 55, so their last package is full.
INSTANTIATE_TEST_SUITE_P(Layouts, PageLayoutTest,
                         testing::Values(PageCase{1024, 19, 34}, PageCase{1100, 20, 55}, PageCase{55, 1, 55},
                                         PageCase{14025, 255, 55}));

// 5000 bytes in pages of 1024 round up to 5 pages; 5 pages of 19 packages give 95 in all.
TEST(PlanPagesTest, FiveThousandBytesOnVersion0200Pages) {
    TransferPlan plan;
    ASSERT_EQ(PlanPages(plan, 5000, 1024), std::nullopt);
    EXPECT_EQ(plan.pageCount, 5);
    EXPECT_EQ(plan.packagesPerPage, 19);
    EXPECT_EQ(plan.totalPackages, 95);
}

TEST(PlanPagesTest, LayoutTable) {
    struct Case {
        std::uint32_t dataLength, pageLength;
        bool accepted;
        std::uint16_t pageCount;
        std::uint8_t packagesPerPage;
        std::uint16_t totalPackages;
    };
    // 102399 bytes in pages of 3000 round up to 35 pages, and 3000 / 55 rounds up to 55 packages,
    // so 1925 in all. A page length of 0, a page needing 256 packages, or more than 65535 packages
    // in all is refused.
    const Case cases[] = {
        {5000, 1024, true, 5, 19, 95},
        {102399, 1024, true, 100, 19, 1900},   // ends at the image's end
        {102399, 3000, true, 35, 55, 1925},    // last page padded past the image
        {102399, 14025, true, 8, 255, 2040},   // largest page, padded past the image
        {1, 14025, true, 1, 255, 255},
        {65535, 1, true, 65535, 1, 65535},     // the most packages a transfer holds
        {5000, 0, false, 0, 0, 0},
        {5000, 14026, false, 0, 0, 0},         // 256 packages a page
        {70000, 1, false, 0, 0, 0},            // 70,000 packages in all
        {102401, 1024, false, 0, 0, 0},        // data beyond the image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dataLength << " bytes in pages of " << c.pageLength);
        TransferPlan plan;
        // A preset value that proves a refused plan is left as it was.
        plan.pageCount = 7;
        const auto refused = PlanPages(plan, c.dataLength, c.pageLength);
        ASSERT_EQ(!refused, c.accepted);
        if (refused) {
            EXPECT_NE(refused->find("page length"), std::string::npos);
            EXPECT_EQ(plan.pageCount, 7);  // left alone
            continue;
        }
        EXPECT_EQ(plan.pageLength, c.pageLength);
        EXPECT_EQ(plan.pageCount, c.pageCount);
        EXPECT_EQ(plan.packagesPerPage, c.packagesPerPage);
        EXPECT_EQ(plan.totalPackages, c.totalPackages);
        // Every package of the last page fits the package layout.
        for (std::uint16_t p = 0; p < plan.packagesPerPage; ++p)
            EXPECT_TRUE(PackageFits(plan, plan.pageCount - 1, p)) << p;
        // A page index equal to pageCount and a package index equal to packagesPerPage are each
        // one past the end.
        EXPECT_FALSE(PackageFits(plan, plan.pageCount, 0));
        EXPECT_FALSE(PackageFits(plan, 0, plan.packagesPerPage));
    }
}

TEST(DataPackageTest, TheLastPagePastTheImageIsPaddedWithFF) {
    RomImage rom;
    rom.image.fill(0x11);
    TransferPlan plan;
    ASSERT_EQ(PlanPages(plan, 102399, 3000), std::nullopt);
    plan.scrambleByte = 0x5A;
    DfuFrame frame{};
    // Page 34 starts at 102,000: package 7 holds bytes 385 to 439 of it, the image
    // ends after byte 399.
    BuildDataPackage(34, 7, plan, rom, frame);
    // Code 2, page 34 as two bytes with the least significant first, package 7, and a length of
    // 55.
    EXPECT_EQ(Slice(frame, 0, 8), (Bytes{5, 'Q', 'L', 2, 34, 0, 7, 55}));
    for (std::size_t i = 0; i < 55; ++i)
        EXPECT_EQ(frame[8 + i], (i < 15 ? 0x11 : 0xFF) ^ 0x5A) << i;
    BuildDataPackage(34, 54, plan, rom, frame);  // the last package: wholly padding
    // The last package holds what is left of the page: 3000 - 54 * 55 = 30 bytes.
    EXPECT_EQ(frame[7], 3000 - 54 * 55);
    EXPECT_TRUE(AllAre(frame, 8, 8 + 30, 0xFF ^ 0x5A));
    EXPECT_EQ(frame[63], Checksum8(frame.data(), 63));
}

TEST(DataPackageTest, ScrambledDataWithTheLastPackageCarryingTheRestOfThePage) {
    RomImage rom;
    for (std::size_t i = 0; i < 5000; ++i) rom.image[i] = static_cast<std::uint8_t>(i * 13);
    TransferPlan plan;
    ASSERT_EQ(PlanPages(plan, 5000, 1024), std::nullopt);
    plan.scrambleByte = 0x5A;
    DfuFrame frame{};
    BuildDataPackage(4, 18, plan, rom, frame);  // the last package of the last page
    // Page 4, package 18, length 34, the remainder of a 1024-byte page after 18 packages of 55.
    EXPECT_EQ(Slice(frame, 0, 8), (Bytes{5, 'Q', 'L', 2, 4, 0, 18, 34}));
    for (std::size_t i = 0; i < 34; ++i) {
        // The image offset is the page's start plus 55 bytes for each earlier package.
        const std::size_t at = 4 * 1024 + 18 * 55 + i;
        EXPECT_EQ(frame[8 + i], static_cast<std::uint8_t>(rom.image[at] ^ 0x5A)) << i;
    }
    // Beyond dataLength the page carries erased bytes, scrambled like all data.
    EXPECT_EQ(frame[8 + 33], 0xFF ^ 0x5A);
    // Past the package's length the frame holds 0xFF that is not scrambled.
    EXPECT_TRUE(AllAre(frame, 8 + 34, 63, 0xFF));
    EXPECT_EQ(frame[63], Checksum8(frame.data(), 63));
}

// CheckReply returns the reply's code byte, or 0xFF when the checksum, the start byte or the magic
// is wrong. SealFrame rewrites the checksum after an edit, so only the edited byte is at fault.
TEST(CheckReplyTest, StartMagicAndChecksumDecide) {
    const DfuFrame good = test::ReplyFrame(0x82);
    EXPECT_EQ(CheckReply(good), 0x82);
    DfuFrame offByOne = good;
    offByOne[63] = static_cast<std::uint8_t>(offByOne[63] + 1);
    EXPECT_EQ(CheckReply(offByOne), 0xFF);
    DfuFrame wrongStart = good;
    wrongStart[0] = 0x76;
    SealFrame(wrongStart);
    EXPECT_EQ(CheckReply(wrongStart), 0xFF);
    DfuFrame wrongMagic = good;
    wrongMagic[2] = 'M';
    SealFrame(wrongMagic);
    EXPECT_EQ(CheckReply(wrongMagic), 0xFF);
    // An all-zero frame is rejected as well.
    EXPECT_EQ(CheckReply(DfuFrame{}), 0xFF);
}

TEST(LinkChoiceTest, Table) {
    struct Case {
        DeviceCensus census;
        bool serial;
        Route command, data, reply;
    };
    // An LED strip with a serial port takes commands over HID but data and replies over serial. A
    // cap touch device has a command route only, and an empty census has no route at all.
    const Case cases[] = {
        {Census(&DeviceCensus::downloadCount), true, Route::Hid, Route::Hid, Route::Hid},
        {Census(&DeviceCensus::deviceCount), false, Route::Hid, Route::None, Route::Hid},
        {Census(&DeviceCensus::capTouchCount), false, Route::Hid, Route::None, Route::None},
        {Census(&DeviceCensus::ledStripCount), true, Route::Hid, Route::Serial, Route::Serial},
        {Census(&DeviceCensus::vesperDeckCount), false, Route::None, Route::None, Route::None},
        {DeviceCensus{2, 0, 0, 0, 0, 0}, true, Route::Serial, Route::Serial, Route::Serial},
        {{}, false, Route::None, Route::None, Route::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CommandRoute(c.census, c.serial), c.command);
        EXPECT_EQ(DataRoute(c.census, c.serial), c.data);
        EXPECT_EQ(ReplyRoute(c.census, c.serial), c.reply);
    }
}

}  // namespace
}  // namespace orv
