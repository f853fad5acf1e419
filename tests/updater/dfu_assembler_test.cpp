// The serial reply accumulator: frames in pieces, noise, rejected frames, overflow.
#include <gtest/gtest.h>

#include "tests/updater/dfu_test_support.h"
#include "updater/download/reply_assembler.h"

namespace orv {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ReplyFrame;

Bytes Noise(std::size_t count, std::uint8_t last) {
    Bytes noise(count, 0x33);
    noise.back() = last;
    return noise;
}

class AssemblerTest : public testing::Test {
protected:
    AssembleResult Feed(const Bytes& bytes) {
        assembler.Append(bytes);
        return assembler.AssembleReply(echo, reply);
    }
    Bytes Held() const { return Bytes(assembler.Held().begin(), assembler.Held().end()); }

    ReplyAssembler assembler;
    StartEcho echo{};
    DfuFrame reply{};
};

TEST_F(AssemblerTest, ReplyIn40And24Bytes) {
    const DfuFrame frame = ReplyFrame(0x82);
    EXPECT_EQ(Feed(Bytes(frame.begin(), frame.begin() + 40)).code, assemble::kNothingYet);
    EXPECT_EQ(assembler.FillCount(), 40u);
    EXPECT_EQ(Feed(Bytes(frame.begin() + 40, frame.end())).code, 0x82);
    EXPECT_EQ(reply, frame);
    EXPECT_EQ(assembler.FillCount(), 0u);
}

TEST_F(AssemblerTest, SeventyNoiseBytesLeaveOnlyATrailingFive) {
    EXPECT_EQ(Feed(Noise(70, 0x44)).code, assemble::kNothingYet);
    EXPECT_EQ(assembler.FillCount(), 0u);
    EXPECT_EQ(Feed(Noise(70, 5)).code, assemble::kNothingYet);
    EXPECT_EQ(Held(), Bytes{5});
}

TEST_F(AssemblerTest, ThreeNoiseBytesBeforeAGoodFrameGoInTheSamePass) {
    const DfuFrame frame = ReplyFrame(0x90);
    Bytes bytes{0x01, 0x05, 'Q'};
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    EXPECT_EQ(Feed(bytes).code, 0x90);
    EXPECT_EQ(reply, frame);
    EXPECT_EQ(assembler.FillCount(), 0u);
}

TEST_F(AssemblerTest, AStartCutOffAfterQIsKept) {
    Bytes bytes(62, 0x33);
    bytes.push_back(5);
    bytes.push_back('Q');
    EXPECT_EQ(Feed(bytes).code, assemble::kNothingYet);
    EXPECT_EQ(Held(), (Bytes{5, 'Q'}));
    const DfuFrame frame = ReplyFrame(0x83);
    EXPECT_EQ(Feed(Bytes(frame.begin() + 2, frame.end())).code, 0x83);
}

TEST_F(AssemblerTest, RejectedFramesAreDroppedButLeftInTheReply) {
    struct Case {
        const char* name;
        DfuFrame frame;
    };
    echo = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Case cases[] = {
        {"READY without READY", ReplyFrame(0x80, {'R', 'E', 'A', 'D', 'X'})},
        {"start reply that does not repeat", ReplyFrame(0x81, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13})},
        {"unknown code", ReplyFrame(0xEE)},
    };
    for (const Case& c : cases) {
        const AssembleResult result = Feed(Bytes(c.frame.begin(), c.frame.end()));
        EXPECT_EQ(result.code, assemble::kRejected) << c.name;
        EXPECT_FALSE(result.badChecksum) << c.name;
        EXPECT_EQ(reply, c.frame) << c.name;
        EXPECT_EQ(assembler.FillCount(), 0u) << c.name;
    }
    const DfuFrame ready = ReplyFrame(0x80, {'R', 'E', 'A', 'D', 'Y'});
    EXPECT_EQ(Feed(Bytes(ready.begin(), ready.end())).code, 0x80);
    const DfuFrame echoed = ReplyFrame(0x81, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(Feed(Bytes(echoed.begin(), echoed.end())).code, 0x81);
}

TEST_F(AssemblerTest, BadChecksumIsReportedOnceThenTheNextFrameIsFound) {
    DfuFrame bad = ReplyFrame(0x82);
    bad[63] = static_cast<std::uint8_t>(bad[63] + 1);
    const DfuFrame good = ReplyFrame(0x83);
    Bytes bytes(bad.begin(), bad.end());
    bytes.insert(bytes.end(), good.begin(), good.end());

    const AssembleResult first = Feed(bytes);
    EXPECT_EQ(first.code, assemble::kRejected);
    EXPECT_TRUE(first.badChecksum);
    EXPECT_EQ(reply, DfuFrame{});  // a frame that failed its checksum is not handed over
    // The next pass starts past the bad frame's start and finds the good one.
    const AssembleResult second = assembler.AssembleReply(echo, reply);
    EXPECT_EQ(second.code, 0x83);
    EXPECT_FALSE(second.badChecksum);
    EXPECT_EQ(assembler.AssembleReply(echo, reply).code, assemble::kNothingYet);
}

TEST_F(AssemblerTest, OverflowDropsTheOldestBytesAndKeepsAReplyInProgress) {
    for (int i = 0; i < 20; ++i) assembler.Append(Bytes(100, 0x33));
    EXPECT_EQ(assembler.FillCount(), ReplyAssembler::kCapacity);
    const DfuFrame frame = ReplyFrame(0x82);
    EXPECT_EQ(assembler.Append(Bytes(frame.begin(), frame.end())), 64u);
    EXPECT_EQ(assembler.FillCount(), ReplyAssembler::kCapacity);
    EXPECT_EQ(assembler.AssembleReply(echo, reply).code, 0x82);
    EXPECT_EQ(assembler.Append(Bytes(3000, 0x33)), 3000u - 1024u);  // only the last 1,024 are held
    EXPECT_EQ(assembler.FillCount(), ReplyAssembler::kCapacity);
}

}  // namespace
}  // namespace orv
