// The draw test's traces: one per touch, own colours for the points down together, the
// count of points down, and what clears.
#include <gtest/gtest.h>

#include "touchprobe/trace_book.h"

namespace orv::touchprobe {
namespace {

using namespace std::chrono_literals;

TEST(TraceBook, EachPointDrawsItsOwnTraceInItsOwnColour) {
    TraceBook book;
    book.Press(0, {10, 10}, 0ms);
    book.Press(1, {50, 50}, 0ms);
    book.Press(kMousePoint, {90, 90}, 0ms);
    book.Move(0, {20, 20});
    book.Move(1, {60, 60});
    book.Move(1, {70, 70});
    EXPECT_EQ(book.ActiveCount(), 3);

    const auto& traces = book.Traces();
    ASSERT_EQ(traces.size(), 3u);
    // Point 0 has its press and one move, two spots; point 1 has its press and two moves, three.
    EXPECT_EQ(traces[0].spots.size(), 2u);
    EXPECT_EQ(traces[1].spots.size(), 3u);
    EXPECT_EQ(traces[2].pointId, kMousePoint);
    EXPECT_NE(traces[0].colour, traces[1].colour);
    EXPECT_NE(traces[1].colour, traces[2].colour);
    EXPECT_NE(traces[0].colour, traces[2].colour);

    book.Release(1, {80, 80}, 100ms);
    EXPECT_EQ(book.ActiveCount(), 2);
    EXPECT_EQ(book.Traces().size(), 3u);  // a lifted trace stays on the canvas
}

TEST(TraceBook, PointsDownTogetherNeverShareAColourWhileThePaletteLasts) {
    TraceBook book;
    // One press for each palette entry, so every colour is in use before point 3 is lifted; point
    // id sits at x = id.
    for (int id = 0; id < static_cast<int>(kPalette.size()); ++id) book.Press(id, {1.0 * id, 0}, 0ms);
    book.Release(3, {3, 0}, 10ms);
    book.Press(42, {5, 5}, 20ms);  // takes the colour the lifted point gave up
    std::vector<Colour> down;
    // Only traces still down are compared, since the lifted trace 3 keeps its colour and may match
    // the newcomer's.
    for (const Trace& trace : book.Traces())
        if (trace.down) down.push_back(trace.colour);
    for (std::size_t a = 0; a < down.size(); ++a)
        for (std::size_t b = a + 1; b < down.size(); ++b) EXPECT_NE(down[a], down[b]) << a << " " << b;
}

TEST(TraceBook, MovesAndReleasesOfUnknownPointsAreIgnored) {
    TraceBook book;
    book.Move(7, {1, 1});
    book.Release(7, {1, 1}, 0ms);
    // A move or release for an id that was never pressed adds no trace and changes no count.
    EXPECT_TRUE(book.Traces().empty());
    EXPECT_EQ(book.ActiveCount(), 0);
}

TEST(TraceBook, ClearKeepsFingersThatAreStillDown) {
    TraceBook book;
    book.Press(0, {10, 10}, 0ms);
    book.Move(0, {30, 30});
    book.Press(1, {100, 100}, 0ms);
    book.Release(1, {120, 120}, 50ms);
    book.Clear();
    ASSERT_EQ(book.Traces().size(), 1u);
    // The lifted trace of point 1 is gone, and the trace of finger 0, which is still down, is cut
    // from two spots to one.
    EXPECT_EQ(book.Traces()[0].spots.size(), 1u);
    EXPECT_EQ(book.ActiveCount(), 1);
}

// One two-finger tap: both fingers down at start, up at start + length, moved by wander.
void TwoFingerTap(TraceBook& book, std::chrono::milliseconds start, std::chrono::milliseconds length,
                  double wander = 0) {
    // Only finger 0 moves, by wander pixels, so a nonzero wander marks the tap as moved.
    book.Press(0, {100, 100}, start);
    book.Press(1, {200, 100}, start);
    book.Move(0, {100 + wander, 100});
    book.Release(0, {100 + wander, 100}, start + length);
    book.Release(1, {200, 100}, start + length);
}

// secondStart is the second tap's start after the first tap's, length is how long each tap is
// held, and clears is whether every trace, the earlier drawing's too, should be gone.
struct TapCase {
    const char* name;
    std::chrono::milliseconds secondStart;
    std::chrono::milliseconds length;
    double wander;
    bool clears;
};

class DoubleTapTest : public ::testing::TestWithParam<TapCase> {};

TEST_P(DoubleTapTest, TwoQuickTwoFingerTapsClear) {
    const TapCase& c = GetParam();
    TraceBook book;
    book.Press(5, {0, 0}, 0ms);  // an earlier drawing
    book.Move(5, {300, 300});
    book.Release(5, {300, 300}, 50ms);
    TwoFingerTap(book, 1000ms, c.length, c.wander);
    TwoFingerTap(book, 1000ms + c.secondStart, c.length, c.wander);
    EXPECT_EQ(book.Traces().empty(), c.clears);
}

// The first tap always starts at 1000 ms. In Quick the taps span 1000 to 1100 and 1250 to 1350 ms.
// In TooFarApart the second starts at 1900 ms. In HeldTooLong each tap is held 600 ms, the second
// starting at 1800 ms. FingersMoved is Quick with a 60-pixel drift. Only Quick clears.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleTapTest,
                         ::testing::Values(TapCase{"Quick", 250ms, 100ms, 0, true},
                                           TapCase{"TooFarApart", 900ms, 100ms, 0, false},
                                           TapCase{"HeldTooLong", 800ms, 600ms, 0, false},
                                           TapCase{"FingersMoved", 250ms, 100ms, 60, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two three-finger taps 200 ms apart, each 50 ms long; all six traces must remain.
TEST(TraceBook, ThreeFingerTapsDoNotClear) {
    TraceBook book;
    for (auto start : {0ms, 200ms}) {
        for (int id = 0; id < 3; ++id) book.Press(id, {100.0 * id, 0}, start);
        for (int id = 0; id < 3; ++id) book.Release(id, {100.0 * id, 0}, start + 50ms);
    }
    EXPECT_EQ(book.Traces().size(), 6u);
}

}  // namespace
}  // namespace orv::touchprobe
