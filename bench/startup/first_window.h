// Watches an X display for the first mapped top-level window with a non-empty title
// (WM_NAME or _NET_WM_NAME), as a desktop's task bar would see it appear.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <set>

namespace orv::bench {

class FirstWindowWatch {
public:
    // Connects to $DISPLAY and starts watching; Ready() is false without a display.
    FirstWindowWatch();
    ~FirstWindowWatch();
    FirstWindowWatch(const FirstWindowWatch&) = delete;
    FirstWindowWatch& operator=(const FirstWindowWatch&) = delete;

    bool Ready() const { return connection != nullptr; }
    // Drops what was seen so far, e.g. the windows of a program that was ended.
    void Forget();
    // Waits until such a window appears; the time it was seen, or nullopt after timeout.
    std::optional<std::chrono::steady_clock::time_point> Wait(std::chrono::milliseconds timeout);

private:
    bool Titled(xcb_window_t window);
    bool Handle(xcb_generic_event_t* event);

    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t netWmName = 0;
    std::set<xcb_window_t> mapped;  // top-levels shown, not override-redirect
};

}  // namespace orv::bench
