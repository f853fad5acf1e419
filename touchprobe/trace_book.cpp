/*
 * Keeps one trace per press of a touch point or the mouse, and tracks the current sequence. A
 * sequence runs from a press while nothing is down to the release that leaves nothing down. It
 * counts the points pressed and notes whether any point moved more than 20 pixels from where its
 * trace began. Two such sequences of exactly two unmoving points, each short enough, close enough
 * together, clear the book.
 */
#include "touchprobe/trace_book.h"

#include <algorithm>
#include <cmath>

namespace orv::touchprobe {

namespace {

constexpr TraceBook::Time kLongestTap{300};
constexpr TraceBook::Time kDoubleTapGap{500};
constexpr double kTapSlack = 20.0;  // pixels a tapping finger may wander

}  // namespace

Trace* TraceBook::Down(int pointId) {
    const auto it = std::find_if(traces.begin(), traces.end(),
                                 [pointId](const Trace& t) { return t.down && t.pointId == pointId; });
    return it == traces.end() ? nullptr : &*it;
}

// Gives the first palette colour not used by a point that is down. When every colour is taken, it
// falls back by the count of points down modulo the palette's size.
Colour TraceBook::FreeColour() const {
    for (const Colour& colour : kPalette) {
        const bool used = std::any_of(traces.begin(), traces.end(),
                                      [&colour](const Trace& t) { return t.down && t.colour == colour; });
        if (!used) return colour;
    }
    return kPalette[static_cast<std::size_t>(ActiveCount()) % kPalette.size()];
}

void TraceBook::Press(int pointId, Spot at, Time when) {
    if (Down(pointId)) return;  // a repeated press continues the trace
    // A press with nothing down starts a new sequence. Released traces stay drawn until a clear.
    if (ActiveCount() == 0) sequence = Sequence{when};
    ++sequence.points;
    traces.push_back(Trace{pointId, FreeColour(), {at}, true});
}

void TraceBook::Move(int pointId, Spot at) {
    Trace* trace = Down(pointId);
    if (!trace) return;
    const Spot& start = trace->spots.front();
    // Movement is measured from the trace's first spot, so a slow drift beyond the slack also
    // marks the whole sequence as moved.
    if (std::hypot(at.x - start.x, at.y - start.y) > kTapSlack) sequence.moved = true;
    trace->spots.push_back(at);
}

void TraceBook::Release(int pointId, Spot at, Time when) {
    Trace* trace = Down(pointId);
    if (!trace) return;
    // The release spot goes through Move, so it too can mark the sequence as moved.
    Move(pointId, at);
    trace->down = false;
    if (ActiveCount() == 0) EndOfSequence(when);
}

void TraceBook::EndOfSequence(Time when) {
    // Example: two fingers go down at 0 and both lift at 250 without moving, which is a tap, so
    // 250 is kept. A second such tap starting at 600 is 350 after it, within 500, so the book is
    // cleared.
    const bool twoFingerTap = sequence.points == 2 && !sequence.moved && when - sequence.start <= kLongestTap;
    if (!twoFingerTap) {
        // Any other sequence breaks up a pair of taps.
        lastTwoFingerTap.reset();
        return;
    }
    if (lastTwoFingerTap && sequence.start - *lastTwoFingerTap <= kDoubleTapGap) {
        Clear();
        return;
    }
    lastTwoFingerTap = when;
}

void TraceBook::Clear() {
    // Fingers still down keep drawing from where they are, and keep being counted.
    std::erase_if(traces, [](const Trace& t) { return !t.down; });
    // Points still down restart their trace at their last spot.
    for (Trace& trace : traces) trace.spots = {trace.spots.back()};
    lastTwoFingerTap.reset();
}

int TraceBook::ActiveCount() const {
    return static_cast<int>(std::count_if(traces.begin(), traces.end(), [](const Trace& t) { return t.down; }));
}

}  // namespace orv::touchprobe
