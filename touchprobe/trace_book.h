// The traces of the draw test: every touch point's path in its own colour, the points
// now down, and the two-finger double tap that clears. Plain C++, so the canvas's
// behaviour is tested without a screen.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv::touchprobe {

struct Spot {
    double x = 0;
    double y = 0;
};

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    bool operator==(const Colour&) const = default;
};

// Distinct colours for the points down at the same time; more points than colours
// share them.
inline constexpr std::array<Colour, 10> kPalette{{
    {255, 64, 64}, {64, 200, 64}, {64, 128, 255}, {255, 200, 0}, {255, 64, 255},
    {0, 220, 220}, {255, 140, 0}, {160, 96, 255}, {200, 255, 120}, {255, 255, 255},
}};

// The mouse draws as one more point with an id no touch point has.
inline constexpr int kMousePoint = -1;

struct Trace {
    int pointId = 0;
    Colour colour;
    std::vector<Spot> spots;
    bool down = true;
};

class TraceBook {
public:
    using Time = std::chrono::milliseconds;

    void Press(int pointId, Spot at, Time when);
    void Move(int pointId, Spot at);
    void Release(int pointId, Spot at, Time when);
    // Forgets every trace; points still down start afresh where they are.
    void Clear();

    int ActiveCount() const;
    const std::vector<Trace>& Traces() const { return traces; }

private:
    Trace* Down(int pointId);
    Colour FreeColour() const;
    void EndOfSequence(Time when);

    std::vector<Trace> traces;

    // The current touch sequence (first press to last release), to spot a quick
    // two-finger tap; two such taps close together clear the canvas.
    struct Sequence {
        Time start{};
        int points = 0;
        bool moved = false;
    } sequence;
    std::optional<Time> lastTwoFingerTap;
};

}  // namespace orv::touchprobe
