#pragma once

// Inside the platform layer only: how the X backends reach the server.

#include <QByteArray>

#include <xcb/xcb.h>

namespace kestrove::platform {

// Qt's own connection when the app runs on X11; none offscreen, under Wayland or before the
// application object exists. Never closed by its users.
xcb_connection_t* qtConnection();

// A connection of its own to `display` (":3"; empty: $DISPLAY), for work that must not share
// Qt's (a thread of its own, a test's server). Closed when it goes, unless released.
class XConnection final {
public:
    static XConnection open(const QByteArray& display);

    XConnection(XConnection&& other) noexcept;
    XConnection& operator=(XConnection&&) = delete;
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ~XConnection();

    explicit operator bool() const { return c_ != nullptr; }
    xcb_connection_t* get() const { return c_; }
    // The screen the display name chose (":3.1" is the second).
    const xcb_screen_t* screen() const { return screen_; }
    // Hands the connection over; the caller disconnects it.
    xcb_connection_t* release();

private:
    XConnection(xcb_connection_t* c, const xcb_screen_t* screen) : c_(c), screen_(screen) {}

    xcb_connection_t* c_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
};

// The root window of the connection's first screen.
xcb_window_t rootOf(xcb_connection_t* c);

// The atom of `name`, made when the server has none yet; XCB_ATOM_NONE when asking failed.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name);

} // namespace kestrove::platform
