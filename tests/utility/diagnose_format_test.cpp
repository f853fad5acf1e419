// The diagnosis texts of a decoded log: the hex dump and the record list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/utility/log_test_support.h"
#include "protocol/diagnose_format.h"

namespace orv::utility {
namespace {

using test::LogWith;
using test::Patch;

std::string Zeros(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += "00 ";
    return out;
}

TEST(DiagnoseFormatTest, ExampleLogGivesBothTextsByteForByte) {
    const LogBuffer log = LogWith({{0, {0x55, 0xAA, 0x03, 0x02, 0x00, 0x11, 0x22, 0x55, 0xAA}}});
    EXPECT_TRUE(BeginsWithMarker(log));
    EXPECT_EQ(FormatRecordList(log), "\r\nEP3 0002: 11 22 ");
    EXPECT_EQ(FormatHexDump(log), "\r\n03 02 00 11 22 \r\n" + Zeros(4096 - 9));
}

TEST(DiagnoseFormatTest, ValidLogBeginsWithAMarker) {
    EXPECT_FALSE(BeginsWithMarker(LogWith({})));
    EXPECT_FALSE(BeginsWithMarker(LogWith({{0, {0xAA, 0x55}}})));
    EXPECT_FALSE(BeginsWithMarker(LogWith({{1, {0x55, 0xAA}}})));
}

TEST(DiagnoseFormatTest, DumpWritesUpperCaseHexAndNoHalfMarkerAtTheEnd) {
    // A marker test at 4095 has no second byte: the 0x55 prints as a byte.
    const LogBuffer log = LogWith({{0, {0x55, 0xAA, 0xAB, 0x55, 0x55, 0xAA}}, {4094, {0xFE, 0x55}}});
    EXPECT_EQ(FormatHexDump(log), "\r\nAB 55 \r\n" + Zeros(4094 - 6) + "FE 55 ");
}

struct ListCase {
    const char* name;
    std::vector<Patch> log;
    std::string list;
};

class RecordListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(RecordListTest, ListsEachRecord) {
    EXPECT_EQ(FormatRecordList(LogWith(GetParam().log)), GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordListTest,
    ::testing::Values(
        // No end marker at 5 + L: header only, and the walk still jumps by L + 7, over the
        // marker at 5 inside the record, to the record at 9.
        ListCase{"MissingEndMarker",
                 {{0, {0x55, 0xAA, 0x01, 0x02, 0x00, 0x55, 0xAA}}, {9, {0x55, 0xAA, 0x02, 0x01, 0x00, 0x7E, 0x55, 0xAA}}},
                 "\r\nEP1 0002: \r\nEP2 0001: 7E "},
        ListCase{"ZeroLengthWithEndMarker",
                 {{0, {0x55, 0xAA, 0x04, 0x00, 0x00, 0x55, 0xAA}}, {7, {0x55, 0xAA, 0x05, 0x01, 0x00, 0x00, 0x55, 0xAA}}},
                 "\r\nEP4 0000: \r\nEP5 0001: 00 "},
        ListCase{"EndpointsTenToFifteen",
                 {{0, {0x55, 0xAA, 0x0A, 0, 0, 0x55, 0xAA, 0x55, 0xAA, 0x0B, 0, 0, 0x55, 0xAA}},
                  {14, {0x55, 0xAA, 0x0C, 0, 0, 0x55, 0xAA, 0x55, 0xAA, 0x0D, 0, 0, 0x55, 0xAA}},
                  {28, {0x55, 0xAA, 0x0E, 0, 0, 0x55, 0xAA, 0x55, 0xAA, 0xFF, 0, 0, 0x55, 0xAA}},
                  {42, {0x55, 0xAA, 0x1A, 0, 0, 0x55, 0xAA}}},
                 "\r\nEP: 0000: \r\nEP; 0000: \r\nEP< 0000: \r\nEP= 0000: \r\nEP> 0000: \r\nEP? 0000: "
                 "\r\nEP: 0000: "},
        ListCase{"LengthHighByteFirst",
                 {{0, {0x55, 0xAA, 0x06, 0x00, 0x01}}, {261, {0x55, 0xAA}}},
                 "\r\nEP6 0100: " + Zeros(256)},
        ListCase{"BytesBetweenRecordsAreSkipped",
                 {{0, {0x55, 0xAA, 0x07, 0, 0, 0x55, 0xAA, 0x12, 0x34}}, {20, {0x55, 0xAA, 0x08, 1, 0, 0x9C, 0x55, 0xAA}}},
                 "\r\nEP7 0000: \r\nEP8 0001: 9C "},
        // Records running past the end: an end marker beyond 4095 leaves the header only,
        // a large length the same, a header cut off by the end prints nothing.
        ListCase{"EndMarkerPastTheEnd",
                 {{0, {0x55, 0xAA, 0x01, 0, 0, 0x55, 0xAA}}, {4086, {0x55, 0xAA, 0x09, 0x04, 0x00, 1, 2, 3, 4, 0x55}}},
                 "\r\nEP1 0000: \r\nEP9 0004: "},
        ListCase{"LengthBeyondTheLog",
                 {{0, {0x55, 0xAA, 0x02, 0xFF, 0xFF, 0x55, 0xAA}}},
                 "\r\nEP2 FFFF: "},
        ListCase{"HeaderCutOffByTheEnd",
                 {{0, {0x55, 0xAA, 0x01, 0, 0, 0x55, 0xAA}}, {4092, {0x55, 0xAA, 0x03, 0x01}}},
                 "\r\nEP1 0000: "},
        ListCase{"LastHeaderFitsExactly",
                 {{0, {0x55, 0xAA, 0x01, 0, 0, 0x55, 0xAA}}, {4091, {0x55, 0xAA, 0x03, 0x00, 0x00}}},
                 "\r\nEP1 0000: \r\nEP3 0000: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::utility
