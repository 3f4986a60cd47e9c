#include "platform/wayland/Session.h"

#include <QStringList>

namespace kestrove::platform {

namespace {

// XDG_CURRENT_DESKTOP is a colon-separated list ("ubuntu:GNOME", "KDE").
bool desktopNamed(const QProcessEnvironment& env, QLatin1String name)
{
    const QStringList desktops = env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts);
    for (const QString& d : desktops) {
        if (d.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

} // namespace

Session sessionOf(const QProcessEnvironment& env)
{
    const QString type = env.value(QStringLiteral("XDG_SESSION_TYPE"));
    // A session that says it is X11 is, even with a nested compositor's socket around; one
    // started from a text console ("tty") says nothing, and its compositor's socket decides.
    if (type == QLatin1String("x11")) return Session::x11;
    if (type != QLatin1String("wayland") && env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) return Session::x11;
    if (!env.value(QStringLiteral("SWAYSOCK")).isEmpty()) return Session::sway;
    if (!env.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE")).isEmpty()) return Session::hyprland;
    if (desktopNamed(env, QLatin1String("KDE")) ||
        env.value(QStringLiteral("KDE_FULL_SESSION")) == QLatin1String("true"))
        return Session::kwin;
    if (desktopNamed(env, QLatin1String("GNOME"))) return Session::gnome;
    if (desktopNamed(env, QLatin1String("sway"))) return Session::sway;
    if (desktopNamed(env, QLatin1String("Hyprland"))) return Session::hyprland;
    return Session::otherWayland;
}

Session currentSession()
{
    return sessionOf(QProcessEnvironment::systemEnvironment());
}

} // namespace kestrove::platform
