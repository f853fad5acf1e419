/*
 * Watches an X display through xcb for the first mapped, non-override-redirect window that has a
 * title. The constructor connects, subscribes to the root's child windows and must have succeeded
 * (Ready) before any other call. Wait drains events through Handle: a create subscribes to the new
 * window's property changes, a map records the window and checks its title, and a later title
 * change on a recorded window is checked again. Forget empties the queue and the set of mapped
 * windows between programs.
 */
#include "bench/startup/first_window.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace orv::bench {

namespace {

// The reply is malloc'ed, hence free; a failed request yields XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace

FirstWindowWatch::FirstWindowWatch() {
    int screenNumber = 0;
    // A null display name means $DISPLAY, and screenNumber receives its default screen.
    xcb_connection_t* opened = xcb_connect(nullptr, &screenNumber);
    // A failed connect still returns an object, so connection stays null and Ready() is false.
    if (xcb_connection_has_error(opened)) {
        xcb_disconnect(opened);
        return;
    }
    connection = opened;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The iterator starts at screen 0, so screen 1 needs one step.
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
    root = screens.data->root;
    netWmName = Atom(connection, "_NET_WM_NAME");
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Substructure notify on the root reports creation and mapping of top-level windows.
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

FirstWindowWatch::~FirstWindowWatch() {
    if (connection) xcb_disconnect(connection);
}

bool FirstWindowWatch::Titled(xcb_window_t window) {
    for (xcb_atom_t property : {xcb_atom_t{XCB_ATOM_WM_NAME}, netWmName}) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        const bool named = reply && xcb_get_property_value_length(reply) > 0;
        std::free(reply);
        if (named) return true;
    }
    return false;
}

bool FirstWindowWatch::Handle(xcb_generic_event_t* event) {
    // The high bit marks events sent with SendEvent; masking it treats them alike.
    switch (event->response_type & 0x7F) {
    case XCB_CREATE_NOTIFY: {
        // A title set after mapping arrives as a property change on the window itself.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, reinterpret_cast<xcb_create_notify_event_t*>(event)->window,
                                     XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
        return false;
    }
    case XCB_MAP_NOTIFY: {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        // Override-redirect windows such as menus and tooltips are not counted.
        if (map->override_redirect) return false;
        mapped.insert(map->window);
        return Titled(map->window);
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(event);
        // A title set before mapping was caught at map time; this catches one set afterwards.
        return mapped.count(change->window) && (change->atom == XCB_ATOM_WM_NAME || change->atom == netWmName) &&
               Titled(change->window);
    }
    default:
        return false;
    }
}

void FirstWindowWatch::Forget() {
    // A round trip, so every event of what ran before is in the queue; then drop them.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) std::free(event);
    mapped.clear();
}

std::optional<std::chrono::steady_clock::time_point> FirstWindowWatch::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool found = Handle(event);
            std::free(event);
            // The time is taken when the event is read, up to one 50 ms poll after it arrived.
            if (found) return std::chrono::steady_clock::now();
        }
        pollfd p{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&p, 1, 50);
        // A broken connection ends the wait early instead of spinning until the deadline.
        if (xcb_connection_has_error(connection)) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace orv::bench
