#pragma once

// The variables a desktop session tells its programs which desktop it is, set for as long as
// the object lives and put back afterwards, so that a test can show a window as it shows under
// another session.

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace kestrove::testing {

class SessionEnvironment {
public:
    static constexpr const char* kNames[] = {
        "XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE",
        "KDE_FULL_SESSION"};

    // Only the variables given are set; the others of kNames are unset meanwhile.
    explicit SessionEnvironment(const QList<std::pair<const char*, QByteArray>>& values)
    {
        for (const char* name : kNames) {
            saved_ << std::pair(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
        for (const auto& [name, value] : values) qputenv(name, value);
    }
    ~SessionEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    SessionEnvironment(const SessionEnvironment&) = delete;
    SessionEnvironment& operator=(const SessionEnvironment&) = delete;

    static SessionEnvironment sway()
    {
        return SessionEnvironment({{"XDG_SESSION_TYPE", "wayland"},
                                   {"WAYLAND_DISPLAY", "wayland-1"},
                                   {"SWAYSOCK", "/run/user/1000/sway-ipc.sock"}});
    }
    static SessionEnvironment kde()
    {
        return SessionEnvironment(
            {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "KDE"}});
    }
    static SessionEnvironment x11()
    {
        return SessionEnvironment(QList<std::pair<const char*, QByteArray>>{{"XDG_SESSION_TYPE", "x11"}});
    }

private:
    QList<std::pair<const char*, std::optional<QByteArray>>> saved_;
};

} // namespace kestrove::testing
