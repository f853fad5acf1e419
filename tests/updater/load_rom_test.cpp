// LoadRom over files written into a temporary folder.
#include "protocol/load_rom.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "tests/updater/rom_fixtures.h"
#include "tests/updater/rom_message_printer.h"

namespace orv {
namespace {

using test::Bytes;
using test::HeaderFile;
using test::Put16;
using test::Put32;
using test::RawFile;
using test::Seal;
using test::SumFrom;

// Raised for files of size zero or 102,400 bytes and more; it has no icon.
const RomMessage kSizeRefused{"Open file failed!!!\r\n \r\n Please select other firmware files...",
                              ":(", MessageIcon::None};
// Raised when a checksum fails and for marked files shorter than the header; it has a warning
// icon.
const RomMessage kCheckFailed{
    "Check failed, the file has been destroyed.!!!\r\n \r\nPlease select other firmware files...",
    ":(", MessageIcon::Warning};

// Each test gets its own temporary folder and a fresh RomImage; the folder is removed after the
// test.
class LoadRomTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A random number in the folder name keeps concurrent or leftover runs apart.
        std::random_device seed;
        dir = std::filesystem::temp_directory_path() /
              ("orv_image_test_" + std::to_string(seed()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Repeated writes under the default name overwrite the same file.
    std::string Write(const Bytes& bytes, const std::string& name = "firmware.bin") {
        const auto path = dir / name;
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before it is loaded.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    LoadRomResult Load(const Bytes& bytes) { return LoadRom(rom, Write(bytes)); }

    // A loaded image: the bytes from the file at offset 0, then 0xFF to the end.
    void ExpectImage(const Bytes& loaded) const {
        // Asserting the length first stops the next checks from reading past the loaded bytes.
        ASSERT_EQ(rom.dataLength, loaded.size());
        EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), rom.image.begin()));
        // Every byte after the loaded part must still be erased to 0xFF.
        EXPECT_TRUE(std::all_of(rom.image.begin() + static_cast<std::ptrdiff_t>(loaded.size()),
                                rom.image.end(), [](std::uint8_t b) { return b == 0xFF; }));
    }

    bool HeaderIsZero() const {
        return std::all_of(rom.header.begin(), rom.header.end(),
                           [](std::uint8_t b) { return b == 0; });
    }
    bool ImageIsErased() const {
        return std::all_of(rom.image.begin(), rom.image.end(),
                           [](std::uint8_t b) { return b == 0xFF; });
    }

    // A refused load leaves no usable image.
    void ExpectRefused(const LoadRomResult& result, const RomMessage& message) const {
        EXPECT_EQ(result.outcome, LoadOutcome::Refused);
        EXPECT_EQ(result.message, message);
        EXPECT_FALSE(result.resetPath);
        EXPECT_EQ(rom.dataLength, 0u);
        EXPECT_TRUE(HeaderIsZero());
        EXPECT_TRUE(ImageIsErased());
    }

    // Leaves an earlier image behind, so each case shows that a load replaces it.
    void LoadEarlierImage() {
        // A 5,000-byte header file leaves a data length of 5000 − 1024 = 3,976, which the
        // file-error tests expect to survive.
        ASSERT_TRUE(LoadRom(rom, Write(HeaderFile(5000), "earlier.bin")).Loaded());
    }

    std::filesystem::path dir;
    RomImage rom;
};

// A new image is in the same state a refused load leaves: length 0, zero header and erased image.
TEST(RomImageTest, StartsWithoutImage) {
    const RomImage rom;
    EXPECT_EQ(rom.dataLength, 0u);
    EXPECT_TRUE(std::all_of(rom.header.begin(), rom.header.end(), [](auto b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(rom.image.begin(), rom.image.end(), [](auto b) { return b == 0xFF; }));
}

struct SizeCase {
    const char* name;
    std::size_t size;
    bool loads;
};

// Prints the case name, so failures name the case rather than dumping bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class RawSizeTest : public LoadRomTest, public ::testing::WithParamInterface<SizeCase> {};

// A file without the marker loads whole as image: the header stays zero and nothing is shown.
TEST_P(RawSizeTest, LoadsWithinTheLimitsOnly) {
    LoadEarlierImage();
    const Bytes file = RawFile(GetParam().size);
    const LoadRomResult result = Load(file);
    if (GetParam().loads) {
        EXPECT_EQ(result.outcome, LoadOutcome::Loaded);
        EXPECT_FALSE(result.message);
        EXPECT_TRUE(HeaderIsZero());
        ExpectImage(file);
    } else {
        ExpectRefused(result, kSizeRefused);
    }
}

// 69 bytes cannot hold the two marker bytes at 68–69, so the file is taken as raw; 102,399 bytes
// is the largest accepted.
INSTANTIATE_TEST_SUITE_P(Sizes, RawSizeTest,
                         ::testing::Values(SizeCase{"Empty", 0, false},
                                           SizeCase{"OneByte", 1, true},
                                           SizeCase{"ShorterThanMarker", 69, true},
                                           SizeCase{"Largest", 102399, true},
                                           SizeCase{"ImageSize", 102400, false},
                                           SizeCase{"Larger", 150000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The marker 0x0200 sits at bytes 68–69 with its low byte first, so the file holds 0x00 then 0x02.
TEST_F(LoadRomTest, MarkerIsLowByteFirst) {
    Bytes header = HeaderFile(3000);
    ASSERT_EQ(header[68], 0x00);
    ASSERT_EQ(header[69], 0x02);
    const LoadRomResult asHeader = Load(header);
    EXPECT_TRUE(asHeader.Loaded());
    ASSERT_TRUE(asHeader.message);
    EXPECT_EQ(asHeader.message->caption, ":)");
    // A header load takes the image from byte 1024 on: 3000 − 1024 = 1,976 bytes.
    EXPECT_EQ(rom.dataLength, 3000u - 1024u);

    Bytes swapped = header;
    // The swapped bytes read as 0x0002, which is no marker, so all 3,000 bytes load as raw with no
    // message.
    std::swap(swapped[68], swapped[69]);
    const LoadRomResult asRaw = Load(swapped);
    EXPECT_TRUE(asRaw.Loaded());
    EXPECT_FALSE(asRaw.message);
    EXPECT_TRUE(HeaderIsZero());
    ExpectImage(swapped);
}

TEST_F(LoadRomTest, HeaderLoadKeepsHeaderAndImagePart) {
    const Bytes file = HeaderFile(40000);
    const LoadRomResult result = Load(file);
    ASSERT_TRUE(result.Loaded());
    // The header is the first 1,024 bytes of the file.
    EXPECT_TRUE(std::equal(rom.header.begin(), rom.header.end(), file.begin()));
    // Bytes 1022 and 1023 are checked on their own because they hold the header and body
    // checksums, and they must be kept too.
    EXPECT_EQ(rom.header[1022], file[1022]);
    EXPECT_EQ(rom.header[1023], file[1023]);
    ExpectImage(Bytes(file.begin() + 1024, file.end()));
}

// A 70,000-byte file has a 68,976-byte image part; its checksum count is taken modulo
// 65,536 and so covers the first 3,440 image bytes only.
struct BodyCase {
    const char* name;
    // Edits the file after HeaderFile has sealed it.
    std::function<void(Bytes&)> change;
    bool loads;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class BodyChecksumTest : public LoadRomTest, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BodyChecksumTest, CoversImagePartModulo65536) {
    // An image is loaded first, so a refused case shows that it is wiped out.
    LoadEarlierImage();
    Bytes file = HeaderFile(70000);
    GetParam().change(file);
    const LoadRomResult result = Load(file);
    if (GetParam().loads) {
        EXPECT_EQ(result.outcome, LoadOutcome::Loaded);
        ExpectImage(Bytes(file.begin() + 1024, file.end()));
        // 70,000 − 1,024 = 68,976 bytes of image.
        EXPECT_EQ(rom.dataLength, 68976u);
    } else {
        ExpectRefused(result, kCheckFailed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SeventyThousandBytes, BodyChecksumTest,
    ::testing::Values(
        BodyCase{"AsSealed", [](Bytes&) {}, true},
        BodyCase{"LastCoveredByteChanged", [](Bytes& f) { ++f[1024 + 3439]; }, false},
        BodyCase{"FirstUncoveredByteChanged", [](Bytes& f) { ++f[1024 + 3440]; }, true},
        BodyCase{"LastByteChanged", [](Bytes& f) { ++f.back(); }, true},
        BodyCase{"ChecksumOverWholeImagePart",
                 [](Bytes& f) {
                     ++f[1024 + 5000];  // the pattern alone sums alike over both ranges
                     // The body checksum is recomputed over the full image part and stored in byte
                     // 1023.
                     const std::uint8_t whole = SumFrom(f, 1024, 68976);
                     // Guards against a case where both sums agree, which would prove nothing.
                     ASSERT_NE(whole, f[1023]);
                     f[1023] = whole;
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// The header checksum covers headerLength - 2 bytes from the start of the file; the
// count is 16-bit, and bytes beyond the file count as zero.
struct HeaderCase {
    const char* name;
    std::size_t size;
    std::uint16_t headerLength;
    std::ptrdiff_t changedByte;  // -1: none; changed after sealing, body checksum resealed
    bool loads;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderChecksumTest : public LoadRomTest, public ::testing::WithParamInterface<HeaderCase> {};

// Byte 1023 is resealed after the edit, so only the header checksum can fail.
TEST_P(HeaderChecksumTest, CoversHeaderLengthLessTwoBytes) {
    const HeaderCase& c = GetParam();
    Bytes file = HeaderFile(c.size, c.headerLength);
    if (c.changedByte >= 0) {
        ++file[static_cast<std::size_t>(c.changedByte)];
        // The body checksum over everything from byte 1024 is rewritten.
        file[1023] = SumFrom(file, 1024, file.size() - 1024);
    }
    const LoadRomResult result = Load(file);
    if (c.loads) {
        EXPECT_EQ(result.outcome, LoadOutcome::Loaded);
        EXPECT_TRUE(std::equal(rom.header.begin(), rom.header.end(), file.begin()));
    } else {
        ExpectRefused(result, kCheckFailed);
    }
}

// With length 100 the range is bytes 0–97, so byte 98 and byte 500 are not covered. Length 1500
// reaches into the image part, so byte 1400 counts. With 5,000 on an 1,100-byte file the missing
// bytes count as zero. Lengths 0 and 1 wrap to 65,534 and 65,535, and 2 covers nothing, so
// changing byte 0 passes.
INSTANTIATE_TEST_SUITE_P(
    Ranges, HeaderChecksumTest,
    ::testing::Values(HeaderCase{"Sealed", 2000, 1024, -1, true},
                      HeaderCase{"FirstByteChanged", 2000, 1024, 0, false},
                      HeaderCase{"Byte1021Changed", 2000, 1024, 1021, false},
                      HeaderCase{"ShortRangeLastByteChanged", 2000, 100, 97, false},
                      HeaderCase{"ShortRangeNextByteChanged", 2000, 100, 98, true},
                      HeaderCase{"ShortRangeUninterpretedByteChanged", 2000, 100, 500, true},
                      HeaderCase{"RangeIntoImagePart", 3000, 1500, -1, true},
                      HeaderCase{"ImageByteInRangeChanged", 3000, 1500, 1400, false},
                      HeaderCase{"RangeBeyondFile", 1100, 5000, -1, true},
                      HeaderCase{"LengthZeroWraps", 1100, 0, -1, true},
                      HeaderCase{"LengthOneWraps", 1100, 1, -1, true},
                      HeaderCase{"LengthTwoIsEmpty", 1100, 2, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadRomTest, HeaderLengthZeroIsNotAnEmptyRange) {
    // Sealed for an empty range (0xAA), then given length 0: the count wraps to 65,534.
    Bytes file = HeaderFile(1100, 2);
    // Byte 1022 holds the header checksum sealed for a length of 2.
    ASSERT_EQ(file[1022], 0xAA);
    // Bytes 70–71 hold the header length; it becomes 0 with the old checksum left in place.
    Put16(file, 70, 0);
    // The sum over the wrapped 65,534 bytes differs from the seal, so the refusal proves the wrap
    // rather than an empty range.
    ASSERT_NE(SumFrom(file, 0, 65534), 0xAA);
    ExpectRefused(Load(file), kCheckFailed);
}

// A file of exactly 1,024 bytes has an empty image part, so byte 1023 holds the empty-range seal,
// and it loads with no data.
TEST_F(LoadRomTest, HeaderOnlyFileLoadsEmptyImage) {
    Bytes file = HeaderFile(1024);
    ASSERT_EQ(file[1023], 0xAA);
    const LoadRomResult result = Load(file);
    EXPECT_EQ(result.outcome, LoadOutcome::Loaded);
    ASSERT_TRUE(result.message);
    EXPECT_EQ(result.message->caption, ":)");
    EXPECT_EQ(result.message->icon, MessageIcon::Information);
    EXPECT_EQ(result.message->text.rfind("Firmware Info:\r\n", 0), 0u);
    EXPECT_EQ(rom.dataLength, 0u);
    EXPECT_TRUE(ImageIsErased());
}

TEST_F(LoadRomTest, InformationTextShowsHeaderValues) {
    // After the fields are written, Seal recomputes both checksums.
    Bytes file = HeaderFile(1500);
    Put16(file, 82, 0xdf53);  // usbVid
    Put16(file, 80, 0x1a2b);  // usbPid
    const std::int32_t compileTime[] = {22, 5, 18, 9, 3, 0};
    for (std::size_t i = 0; i < 6; ++i) {
        Put32(file, 264 + 4 * i, static_cast<std::uint32_t>(compileTime[i]));
    }
    Put32(file, 168, 0x12345);  // productType: wider than two digits
    Put32(file, 172, 0x7);      // productSeries
    Put32(file, 72, 0xab);      // productModel
    Put32(file, 180, 0x1);      // productInterface
    // Offsets 96, 104, 108, 124 and 132 appear in the text as flash start, flash length, page
    // length, app start and app length.
    Put32(file, 96, 0x08000000);
    Put32(file, 104, 0x20000);
    Put32(file, 108, 0x800);
    Put32(file, 124, 0x0800C000);
    Put32(file, 132, 0x1C000);
    Seal(file);

    const LoadRomResult result = Load(file);
    ASSERT_TRUE(result.message);
    // The version is the 0x0200 marker, and the product type prints all its digits. The compile
    // time prints two digits per field, and the app lines use lower-case hex.
    EXPECT_EQ(*result.message,
              (RomMessage{"Firmware Info:\r\n\r\n"
                          "Firmware USB_VID: 0xDF53\r\n"
                          "Firmware USB_PID: 0x1A2B\r\n"
                          "Firmware Ver: 0x0200\r\n"
                          "Compile time: 22-05-18 09:03:00\r\n\r\n"
                          "Prodcut Type: 0x12345\r\n"
                          "Prodcut Series: 0x07\r\n"
                          "Prodcut Model: 0xAB\r\n"
                          "Prodcut Interface: 0x01\r\n\r\n"
                          "MCU FLASH Start: 0x08000000\r\n"
                          "MCU FLASH Length: 0x00020000\r\n"
                          "MCU FLASH Page Length: 0x00000800\r\n"
                          "MCU APP Start: 0x0800c000\r\n"
                          "MCU APP Length: 0x0001c000\r\n",
                          ":)", MessageIcon::Information}));
}

TEST_F(LoadRomTest, NegativeCompileTimeValuesPrintSigned) {
    Bytes file = HeaderFile(1024);
    // Offset 264 is the first compile-time field, and 284 = 264 + 4·5 is the last; both are read
    // as signed values.
    Put32(file, 264, 0xFFFFFFFF);
    Put32(file, 284, 0x80000000);
    Seal(file);
    const LoadRomResult result = Load(file);
    ASSERT_TRUE(result.message);
    EXPECT_NE(result.message->text.find("Compile time: -1-"), std::string::npos);
    EXPECT_NE(result.message->text.find(":-2147483648\r\n"), std::string::npos);
}

// Marked files shorter than the header are refused, whatever their bytes.
struct ShortCase {
    const char* name;
    std::size_t size;
    // Every byte of the file is set to this value, so no content can make a short marked file
    // pass.
    std::uint8_t fill;
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class ShortHeaderTest : public LoadRomTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortHeaderTest, RefusedWithChecksumMessage) {
    LoadEarlierImage();
    Bytes file(GetParam().size, GetParam().fill);
    // Writes the marker at bytes 68–69, so the file is treated as having a header.
    Put16(file, 68, 0x0200);
    ExpectRefused(Load(file), kCheckFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ShortHeaderTest,
    ::testing::Values(ShortCase{"MarkerOnly", 70, 0x00}, ShortCase{"Zeros", 1000, 0x00},
                      ShortCase{"Ones", 1000, 0xFF}, ShortCase{"ChecksumByteOnly", 1023, 0xAA},
                      ShortCase{"OneShort", 1023, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoadRomTest, FailedLoadAfterSuccessLeavesNoImage) {
    LoadEarlierImage();
    Bytes broken = HeaderFile(5000);
    // Byte 2000 lies within the 3,976-byte image part, which the body checksum fully covers.
    ++broken[2000];
    ExpectRefused(Load(broken), kCheckFailed);
}

TEST_F(LoadRomTest, EmptyPathResetsPathBeforeTouchingImage) {
    LoadEarlierImage();
    // The buffers are copied to show that an empty path leaves them untouched.
    const auto image = rom.image;
    const auto header = rom.header;
    const LoadRomResult result = LoadRom(rom, "");
    EXPECT_EQ(result.outcome, LoadOutcome::Refused);
    EXPECT_EQ(result.message,
              (RomMessage{"The file path is unavailable!", ":(", MessageIcon::None}));
    EXPECT_TRUE(result.resetPath);
    // Only the data length is cleared; the image and header bytes stay as the earlier load left
    // them.
    EXPECT_EQ(rom.dataLength, 0u);
    EXPECT_EQ(rom.image, image);
    EXPECT_EQ(rom.header, header);
    // The path box is reset to this placeholder text.
    EXPECT_STREQ(kRomPathPlaceholder, "Please open your firmware file......");
}

TEST_F(LoadRomTest, UnreadableFileAbandonsLoadAndKeepsLength) {
    LoadEarlierImage();
    const std::string missing = (dir / "missing.bin").string();
    const LoadRomResult result = LoadRom(rom, missing);
    EXPECT_EQ(result.outcome, LoadOutcome::FileError);
    ASSERT_TRUE(result.message);
    EXPECT_EQ(result.message->caption, "Error");
    EXPECT_NE(result.message->text.find(missing), std::string::npos);
    EXPECT_FALSE(result.resetPath);
    // The length from the earlier load is kept, though the header is zeroed and the image erased.
    EXPECT_EQ(rom.dataLength, 5000u - 1024u);
    EXPECT_TRUE(HeaderIsZero());
    EXPECT_TRUE(ImageIsErased());
}

// Files that are not ordinary files are refused at once, without waiting for a
// writer or reading without end; the load is abandoned as for an unreadable file.
TEST_F(LoadRomTest, OnlyOrdinaryFilesAreRead) {
    LoadEarlierImage();
    const std::string fifo = (dir / "pipe.rom").string();
    // Opening a FIFO to read would block until a writer comes.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zeroLink = (dir / "zero.rom").string();
    // The symlink to /dev/zero is followed and still refused; unread, /dev/zero would go on
    // without end.
    std::filesystem::create_symlink("/dev/zero", zeroLink);
    // Each path is checked in turn: the FIFO, the device itself, the link to it and a directory.
    for (const std::string& path : {fifo, std::string("/dev/zero"), zeroLink, dir.string()}) {
        SCOPED_TRACE(path);
        const LoadRomResult result = LoadRom(rom, path);
        EXPECT_EQ(result.outcome, LoadOutcome::FileError);
        ASSERT_TRUE(result.message);
        EXPECT_EQ(result.message->text, "Cannot read the file \"" + path + "\":\r\nIt is not an ordinary file.");
        EXPECT_EQ(result.message->caption, "Error");
        EXPECT_EQ(rom.dataLength, 5000u - 1024u);
        EXPECT_TRUE(ImageIsErased());
    }
}

// A file whose size changes between its opening and its read is refused, never
// loaded cut short or with bytes past its size.
TEST_F(LoadRomTest, AFileThatChangesWhileItIsReadIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    const Case cases[] = {
        {"grows", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }},
        {"shrinks", [](const std::string& path) { std::filesystem::resize_file(path, 3000); }},
        {"emptied", [](const std::string& path) { std::ofstream(path, std::ios::trunc); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(RawFile(5000));
        // The file is opened and sized at 5,000 bytes before the change, so LoadRom works on the
        // handle that was opened earlier.
        RegularFile file(path);
        ASSERT_EQ(file.Status(), FileStatus::Ok);
        EXPECT_EQ(file.Size(), 5000u);
        // The size changes after opening: 4 bytes appended, cut to 3,000, or truncated to zero.
        c.change(path);
        const LoadRomResult result = LoadRom(rom, file);
        EXPECT_EQ(result.outcome, LoadOutcome::FileError);
        ASSERT_TRUE(result.message);
        EXPECT_EQ(result.message->text,
                  "Cannot read the file \"" + path + "\":\r\nThe file changed while it was read.");
        EXPECT_TRUE(ImageIsErased());
    }
    // Unchanged, the same open file loads.
    const std::string path = Write(RawFile(5000));
    // A handle to a file that does not change loads like a path.
    RegularFile file(path);
    EXPECT_TRUE(LoadRom(rom, file).Loaded());
    ExpectImage(RawFile(5000));
}

TEST_F(LoadRomTest, BytesInMemoryLoadAsFromFile) {
    const Bytes file = HeaderFile(4000);
    const LoadRomResult fromFile = Load(file);
    RomImage fromBytes;
    // LoadRomBytes goes through the same checks on bytes already in memory, giving the same
    // outcome, message and buffers.
    const LoadRomResult fromMemory = LoadRomBytes(fromBytes, file);
    EXPECT_EQ(fromMemory.outcome, fromFile.outcome);
    EXPECT_EQ(fromMemory.message, fromFile.message);
    EXPECT_EQ(fromBytes.header, rom.header);
    EXPECT_EQ(fromBytes.image, rom.image);
    EXPECT_EQ(fromBytes.dataLength, rom.dataLength);
}

}  // namespace
}  // namespace orv
