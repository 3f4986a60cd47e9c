#pragma once

#include <QRect>

#include <optional>
#include <vector>

namespace kestrove::platform {

// What the window manager tells about the windows of the session (EWMH), read through the
// app's own X connection. Everything answers empty away from X11.

struct ClientWindow {
    quint32 id = 0;
    qint64 pid = 0;      // _NET_WM_PID; 0 when the window doesn't say
    bool normal = true;  // a normal window or a dialog; not a dock, desktop, menu, tooltip or splash
    bool hidden = false; // minimised or on another desktop
    QRect frame;         // on the screen, in device pixels, with the window manager's frame
};

// The managed top-level windows, front first (_NET_CLIENT_LIST_STACKING, reversed).
std::vector<ClientWindow> clientWindowsFrontFirst();

// The window the user works in (_NET_ACTIVE_WINDOW); none when the window manager names none.
std::optional<quint32> activeWindow();

// Asks the window manager to stack `window` (a top-level window of ours) directly below
// `sibling`. Some window managers (openbox among them) ignore the sibling and lower the
// window to the bottom instead (_NET_RESTACK_WINDOW, as a pager would ask).
void restackBelow(quint32 window, quint32 sibling);

// Asks the window manager to raise a window to the top of its layer, the same way.
void raiseWindow(quint32 window);

// Asks the window manager to make a top-level window of ours the active one, raised and given
// the keyboard (_NET_ACTIVE_WINDOW from a pager-like source, which focus-stealing prevention
// lets through: the user asked for the window by dropping on a tool).
void activateWindow(quint32 window);

} // namespace kestrove::platform
