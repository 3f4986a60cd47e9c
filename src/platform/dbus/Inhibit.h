#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The bus is named only inside the platform layer and its tests.
class QDBusConnection;

namespace kestrove::platform {

// Keeps the desktop from blanking the screen and suspending while the user is idle, through
// whichever service the session offers: org.freedesktop.ScreenSaver (KDE, Xfce and most
// others), then the GNOME session manager, then the desktop portal. Every route ties the
// inhibition to our bus connection, so it ends with the process even after a crash.
class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;

    // Names one held inhibition; 0 is never a token.
    using Token = quint64;
    using Done = std::function<void(std::optional<Token>)>;

    // Asks for an inhibition without blocking. `done` runs later on the calling thread's event
    // loop (never from inside this call) with the token, or with none when no route took it.
    virtual void inhibit(const QString& appName, const QString& reason, Done done) = 0;

    // Ends a held inhibition; an unknown token is ignored.
    virtual void release(Token token) = 0;
};

// The D-Bus inhibitor on `bus` (the session bus in the app, a private bus in tests). Each call
// waits at most `callTimeoutMs` for a service before trying the next.
std::unique_ptr<IdleInhibitor> makeIdleInhibitor(const QDBusConnection& bus, int callTimeoutMs = 5000);
// The same on the session bus.
std::unique_ptr<IdleInhibitor> makeIdleInhibitor();

} // namespace kestrove::platform
