// The serial reply accumulator: frames in pieces, noise, rejected frames, overflow.
#include <gtest/gtest.h>

#include "protocol/checksum8.h"
#include "tests/updater/dfu_test_support.h"
#include "protocol/reply_assembler.h"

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

// Stray bytes that look like a frame start, a few bytes before a real reply: the
// reply is handed over as soon as it is complete, and nothing is reported.
TEST_F(AssemblerTest, AStrayStartBeforeAReplyDoesNotLoseIt) {
    struct Case {
        const char* name;
        Bytes stray;
        std::size_t firstFeed;  // bytes of stray + reply in the first read (all when 0)
    };
    const Case cases[] = {
        {"whole start and two bytes", {5, 'Q', 'L', 0x82, 0x00}, 0},
        {"start cut after Q", {5, 'Q'}, 0},
        {"three noise bytes then a start", {0x33, 0x33, 0x33, 5, 'Q', 'L'}, 0},
        {"start then a reply still arriving", {5, 'Q', 'L', 0x00, 0x00}, 5 + 62},
        {"start then a reply in two reads", {5, 'Q', 'L'}, 3 + 40},
        {"two stray starts", {5, 'Q', 'L', 5, 'Q', 'L', 0x10}, 0},
    };
    const DfuFrame frame = ReplyFrame(0x83);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.stray;
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        const std::size_t first = c.firstFeed == 0 ? bytes.size() : c.firstFeed;
        reply = {};
        AssembleResult result = Feed(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first)));
        if (first < bytes.size()) {
            EXPECT_EQ(result.code, assemble::kNothingYet);
            EXPECT_FALSE(result.badChecksum);
            result = Feed(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end()));
        }
        EXPECT_EQ(result.code, 0x83);
        EXPECT_FALSE(result.badChecksum);
        EXPECT_EQ(reply, frame);
        EXPECT_EQ(assembler.FillCount(), 0u);
    }
}

// A frame cut short (its checksum byte never came) right before a real reply: the
// 64 bytes from the cut frame's start end with the reply's start byte. Whatever the
// reads' sizes, the reply is found by the pass of the read that completes it.
TEST_F(AssemblerTest, AReplyBeginningAtTheLastByteOfABadFrameIsFound) {
    const DfuFrame cut = ReplyFrame(0x82);
    const DfuFrame frame = ReplyFrame(0x83);
    Bytes bytes(cut.begin(), cut.begin() + 63);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    ASSERT_NE(Checksum8(bytes.data(), 63), bytes[63]) << "the first 64 bytes must fail their checksum";
    // Bytes in the first read; the rest comes in a second one.
    const std::size_t splits[] = {63, 64, 65, 66, 67, 70, 100, 126, 127};
    for (const std::size_t first : splits) {
        SCOPED_TRACE(first);
        assembler = {};
        reply = {};
        std::vector<AssembleResult> results{Feed(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first)))};
        if (first < bytes.size()) results.push_back(Feed(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end())));
        EXPECT_EQ(results.back().code, 0x83);
        EXPECT_FALSE(results.back().badChecksum);
        EXPECT_EQ(reply, frame);
        EXPECT_EQ(assembler.FillCount(), 0u);
    }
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
