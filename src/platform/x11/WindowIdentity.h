#pragma once

#include <QString>

#include <optional>

namespace kestrove::platform {

// Who owns a top-level window: the process (_NET_WM_PID, 0 when the window doesn't say) and
// the two names of WM_CLASS. None away from X11 or for a window that is gone.
struct WindowIdentity {
    qint64 pid = 0;
    QString instance;  // WM_CLASS's first name, the program's ("gimp-2.10")
    QString className; // WM_CLASS's second name, the app's ("Gimp-2.10")
};
std::optional<WindowIdentity> windowIdentity(quint32 window);

// Gives the keyboard back to a window of another program, as a pager would ask the window
// manager, and directly for a session without one.
void focusWindow(quint32 window);

} // namespace kestrove::platform
