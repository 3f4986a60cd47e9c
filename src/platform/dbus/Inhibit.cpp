/*
 * Keeps the session from going idle by asking one D-Bus service after another until one agrees. An
 * inhibit call starts at the screen saver service and moves on to the GNOME session manager and
 * then the portal whenever a reply is an error, late or unusable. The first success is stored
 * under a new token, together with what that service needs to undo it, and the token goes to the
 * caller's callback. Releasing the token, or destroying the inhibitor, sends the matching undo
 * call.
 */
#include "platform/dbus/Inhibit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <map>

namespace kestrove::platform {

namespace {

// Flag of the GNOME session manager and the portal: inhibit the session becoming idle, which
// is what blanks the screen and starts idle suspend. Suspend itself (flag 4) stays allowed, as
// the user may still choose it.
constexpr uint kIdleFlag = 8;

// In the order they are tried. none stands both for the end of that order and for an attempt that
// failed.
enum class Route { screenSaver, gnomeSession, portal, none };

class DBusIdleInhibitor final : public QObject, public IdleInhibitor {
public:
    DBusIdleInhibitor(const QDBusConnection& bus, int timeoutMs) : bus_(bus), timeoutMs_(timeoutMs) {}

    // Ends what is still held, so a caller that drops the inhibitor needn't release its tokens
    // first.
    ~DBusIdleInhibitor() override
    {
        for (const auto& [token, held] : held_) sendRelease(held);
    }

    void inhibit(const QString& appName, const QString& reason, Done done) override
    {
        tryRoute(Route::screenSaver, appName, reason, std::move(done));
    }

    // An unknown token, or one released before, is ignored. The message is sent before the erase,
    // because it is built from the entry.
    void release(Token token) override
    {
        const auto it = held_.find(token);
        if (it == held_.end()) return;
        sendRelease(it->second);
        held_.erase(it);
    }

private:
    // What it takes to undo one inhibition: the cookie for the screen saver and GNOME, the request
    // path for the portal.
    struct Held {
        Route route = Route::none;
        uint cookie = 0;
        QString request; // the portal's request object
    };

    static QDBusMessage callFor(Route route, const QString& appName, const QString& reason)
    {
        switch (route) {
        case Route::screenSaver: {
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
            m << appName << reason;
            return m;
        }
        case Route::gnomeSession: {
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("/org/gnome/SessionManager"),
                QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Inhibit"));
            // The zero is a uint on purpose: a plain 0 would go out as a signed integer and not
            // match the method's D-Bus signature.
            m << appName << uint(0) << reason << kIdleFlag;
            return m;
        }
        case Route::portal: {
            QDBusMessage m = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
            m << QString() << kIdleFlag << QVariantMap{{QStringLiteral("reason"), reason}};
            return m;
        }
        case Route::none: break;
        }
        return {};
    }

    static Route nextRoute(Route route)
    {
        switch (route) {
        case Route::screenSaver: return Route::gnomeSession;
        case Route::gnomeSession: return Route::portal;
        default: return Route::none;
        }
    }

    // Tries one route and, from its reply, either finishes or calls itself for the next. Where
    // only GNOME answers, with cookie 42, the screen saver call fails first, then token 1 is
    // stored with gnomeSession and 42, and release(1) later sends Uninhibit with 42.
    void tryRoute(Route route, const QString& appName, const QString& reason, Done done)
    {
        if (route == Route::none) {
            // Answer from the event loop, as every other outcome does.
            QMetaObject::invokeMethod(
                this, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
            return;
        }
        // The timeout counts for each route, so with 1000 ms three silent services take about 3
        // seconds before done gets its empty answer. The call doesn't block, and if the inhibitor
        // goes first, done isn't run.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(callFor(route, appName, reason), timeoutMs_), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, route, appName, reason, done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                    // Deleted later, not here: this runs inside the watcher's own signal, and its
                    // reply is read next.
                    w->deleteLater();
                    const QDBusMessage reply = w->reply();
                    Held held;
                    held.route = route;
                    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                        const QVariant value = reply.arguments().constFirst();
                        if (route == Route::portal) {
                            held.request = qvariant_cast<QDBusObjectPath>(value).path();
                            if (held.request.isEmpty()) held.route = Route::none;
                        } else if (value.canConvert<uint>()) {
                            // A cookie of 0 is as good as another, since failure is marked by the
                            // route and not by the cookie.
                            held.cookie = value.toUInt();
                        } else {
                            held.route = Route::none;
                        }
                    } else {
                        held.route = Route::none;
                    }
                    if (held.route == Route::none) {
                        // done is moved along from route to route, which is why the lambda is
                        // mutable, and it is called only where the chain ends.
                        tryRoute(nextRoute(route), appName, reason, std::move(done));
                        return;
                    }
                    const Token token = next_++;
                    // Stored before done runs, so that done may release the token straight away.
                    held_[token] = held;
                    done(token);
                });
    }

    void sendRelease(const Held& held)
    {
        QDBusMessage m;
        switch (held.route) {
        case Route::screenSaver:
            m = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
            m << held.cookie;
            break;
        case Route::gnomeSession:
            m = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.SessionManager"),
                                               QStringLiteral("/org/gnome/SessionManager"),
                                               QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Uninhibit"));
            m << held.cookie;
            break;
        case Route::portal:
            // The portal has no cookie: closing the request object it handed back is what ends the
            // inhibition.
            m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), held.request,
                                               QStringLiteral("org.freedesktop.portal.Request"),
                                               QStringLiteral("Close"));
            break;
        case Route::none: return;
        }
        // Nothing waits on the answer: a service that is gone has dropped the inhibition anyway.
        m.setAutoStartService(false);
        bus_.send(m);
    }

    QDBusConnection bus_;
    int timeoutMs_;
    std::map<Token, Held> held_;
    Token next_ = 1;
};

} // namespace

std::unique_ptr<IdleInhibitor> makeIdleInhibitor()
{
    return makeIdleInhibitor(QDBusConnection::sessionBus());
}

// The caller chooses the bus, and the timeout is in milliseconds for each call. No service is
// contacted until the first inhibit.
std::unique_ptr<IdleInhibitor> makeIdleInhibitor(const QDBusConnection& bus, int callTimeoutMs)
{
    return std::make_unique<DBusIdleInhibitor>(bus, callTimeoutMs);
}

} // namespace kestrove::platform
