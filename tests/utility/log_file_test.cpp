// The log file layout: LogFileOrder, the trailer, and the decoding the diagnosis uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/utility/log_test_support.h"
#include "protocol/log_file.h"

namespace orv::utility {
namespace {

using test::FileOf;

TEST(LogFileOrderTest, IsAPermutationThatMovesBytes) {
    std::vector<int> taken(kLogSize, 0);
    std::size_t unmoved = 0;
    for (std::size_t p = 0; p < kLogSize; ++p) {
        const std::size_t f = LogFileOrder(p);
        ASSERT_LT(f, kLogSize);
        ++taken[f];
        unmoved += f == p;
    }
    EXPECT_TRUE(std::all_of(taken.begin(), taken.end(), [](int n) { return n == 1; }));
    EXPECT_LT(unmoved, 2u);  // not the identity
}

// Files saved by earlier versions must stay readable: the order is pinned, not only
// required to be a permutation.
TEST(LogFileOrderTest, PlacesLogBytesWhereSavedFilesHaveThem) {
    const std::pair<std::size_t, std::size_t> pinned[] = {
        {0, 1234},    {1, 2831},    {2, 332},     {55, 3053},   {1023, 661},
        {1024, 2258}, {2048, 3282}, {3000, 4010}, {4094, 2136}, {4095, 3733},
    };
    for (const auto& [position, offset] : pinned) EXPECT_EQ(LogFileOrder(position), offset) << position;

    LogBuffer log{};
    for (const auto& [position, offset] : pinned) log[position] = static_cast<std::uint8_t>(position % 251 + 1);
    const LogFileBytes file = EncodeLogFile(log);
    for (const auto& [position, offset] : pinned) EXPECT_EQ(file[offset], log[position]) << position;
}

TEST(LogFileTest, HoldsEveryByteUnchangedThenTheTrailer) {
    LogBuffer log{};
    for (std::size_t i = 0; i < kLogSize; ++i) log[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    const LogFileBytes file = EncodeLogFile(log);
    ASSERT_EQ(file.size(), 4175u);
    for (std::size_t p = 0; p < kLogSize; ++p) ASSERT_EQ(file[LogFileOrder(p)], log[p]) << p;

    const std::string trailer(file.begin() + 4096, file.end());
    const std::string text = "Warning:This Log file only for Orvane From.Quillon";
    EXPECT_EQ(trailer, text + std::string(79 - text.size(), '\0'));
}

TEST(LogFileTest, DecodingUndoesBitOrderAndFileOrder) {
    LogBuffer log{};
    for (std::size_t i = 0; i < kLogSize; ++i) log[i] = static_cast<std::uint8_t>(i ^ (i >> 4));
    const LogFileBytes file = FileOf(log);
    EXPECT_EQ(DecodeLogFile(file), log);
    // The trailer is not part of the log: the first 4096 bytes alone decode the same.
    EXPECT_EQ(DecodeLogFile(std::span<const std::uint8_t>(file).first(kLogSize)), log);
}

TEST(LogFileTest, ReversesTheBitOrderOfEveryByte) {
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x01, 0x80}, {0x02, 0x40}, {0x04, 0x20}, {0x08, 0x10}, {0xAA, 0x55}, {0xF0, 0x0F}, {0x00, 0x00}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ReverseBits(in), out);
        EXPECT_EQ(ReverseBits(out), in);
    }
}

TEST(LogFileTest, ShortFileCountsAsZeroFilled) {
    const LogBuffer log = test::LogWith({{0, {0x55, 0xAA, 0x03}}, {4000, {0x99}}});
    const LogFileBytes file = FileOf(log);
    // Keep only the file bytes up to the one holding log byte 2; later ones read as zero.
    const std::size_t kept = LogFileOrder(2) + 1;
    const LogBuffer decoded = DecodeLogFile(std::span<const std::uint8_t>(file).first(kept));
    for (std::size_t p = 0; p < kLogSize; ++p)
        EXPECT_EQ(decoded[p], LogFileOrder(p) < kept ? log[p] : 0) << p;
    EXPECT_EQ(DecodeLogFile({}), LogBuffer{});
}

}  // namespace
}  // namespace orv::utility
