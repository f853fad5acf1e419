// Points and rectangles in a dialog's client co-ordinates.
#pragma once

namespace orv::ui {

struct Point {
    int x = 0;
    int y = 0;
};

// Right and bottom lie just outside, as the desktop reports a control's rectangle.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool StrictlyContains(Point p) const { return left < p.x && p.x < right && top < p.y && p.y < bottom; }
    bool operator==(const Rect&) const = default;
};

}  // namespace orv::ui
