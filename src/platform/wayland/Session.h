#pragma once

#include <QProcessEnvironment>

namespace kestrove::platform {

// The kind of desktop session the app runs under, as far as the dial's triggers care: on X11
// the app sees every key and drag itself; under Wayland the compositor's own part must fire.
enum class Session { x11, kwin, sway, hyprland, gnome, otherWayland };

// Read from the environment the session gave the app: XDG_SESSION_TYPE and WAYLAND_DISPLAY
// for Wayland or not; SWAYSOCK, HYPRLAND_INSTANCE_SIGNATURE, XDG_CURRENT_DESKTOP and
// KDE_FULL_SESSION for which compositor. The compositor's own socket variables come first: a
// compositor started from another desktop's terminal inherits that desktop's name.
Session sessionOf(const QProcessEnvironment& environment);
// The app's own.
Session currentSession();

inline bool isWayland(Session s)
{
    return s != Session::x11;
}
// sway and Hyprland: wlroots compositors, whose key bindings run a command.
inline bool isWlroots(Session s)
{
    return s == Session::sway || s == Session::hyprland;
}

} // namespace kestrove::platform
