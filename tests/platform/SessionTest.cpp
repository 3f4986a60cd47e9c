/*
 * Checks how a set of environment variables is turned into a session kind. Each row of one table
 * is built into an environment of its own and passed to sessionOf, so the session the tests run in
 * has no influence. The rows matter most where variables disagree, since they fix which one wins.
 */
#include "platform/wayland/Session.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kestrove::platform;

namespace {

// A default QProcessEnvironment starts empty, so it holds only the given values and nothing of the
// running process.
QProcessEnvironment environmentOf(const std::map<std::string, std::string>& values)
{
    QProcessEnvironment env;
    for (const auto& [name, value] : values) env.insert(QString::fromStdString(name), QString::fromStdString(value));
    return env;
}

} // namespace

TEST(Session, TellsTheCompositorFamilyFromTheEnvironment)
{
    struct Case {
        std::map<std::string, std::string> env;
        Session expected;
    };
    // The rows set an order of precedence. Session type x11 outweighs any socket, a compositor's
    // own socket outweighs the desktop name, and no variables at all means X11. The desktop name
    // is a colon-separated list, so "ubuntu:GNOME" counts as GNOME.
    const std::vector<Case> cases{
        {{}, Session::x11},
        {{{"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, Session::x11},
        // A nested compositor's socket in an X11 session leaves the session X11.
        {{{"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/s"}}, Session::x11},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         Session::kwin},
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"KDE_FULL_SESSION", "true"}}, Session::kwin},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, Session::gnome},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME-Classic:GNOME"}}, Session::gnome},
        // sway started from a text console: no session type, its own socket.
        {{{"XDG_SESSION_TYPE", "tty"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}},
         Session::sway},
        // Started from a GNOME terminal, sway's children still carry GNOME's desktop name.
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "GNOME"}, {"SWAYSOCK", "/run/s"}}, Session::sway},
        {{{"WAYLAND_DISPLAY", "wayland-1"}, {"HYPRLAND_INSTANCE_SIGNATURE", "abc_123"}}, Session::hyprland},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "sway"}}, Session::sway},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "hyprland"}}, Session::hyprland},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "XFCE"}}, Session::otherWayland},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, Session::otherWayland},
        // Empty values are as good as unset.
        {{{"WAYLAND_DISPLAY", "wayland-0"}, {"SWAYSOCK", ""}, {"XDG_CURRENT_DESKTOP", ":KDE:"}}, Session::kwin},
    };
    for (const Case& c : cases) {
        // The rows have no names, so a failure prints the variables that led to it.
        std::string described;
        for (const auto& [name, value] : c.env) described += name + "=" + value + " ";
        EXPECT_EQ(sessionOf(environmentOf(c.env)), c.expected) << described;
    }
}
