/*
 * Tries the ways to open a window overview one after another, each step started by the reply to
 * the one before. It asks KWin for its shortcut names, invokes the first suitable one, and turns
 * to GNOME Shell when there is none or the invocation fails. The steps keep no shared state: the
 * bus and the done callback travel along inside the lambdas, and done runs at the end of whichever
 * path is taken.
 */
#include "platform/dbus/Overview.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

#include <optional>

namespace kestrove::platform {

namespace {

// Applies to each call, not to the chain: if KWin lists a shortcut but the invocation and GNOME
// Shell both time out, done(false) can come after nearly 9 seconds.
constexpr int kTimeoutMs = 3000;

// Calls one method and hands its reply on; none when there was no answer or an error.
void call(const QDBusConnection& bus, QDBusMessage message,
          std::function<void(const std::optional<QDBusMessage>&)> then)
{
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(message, kTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [then = std::move(then)](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusMessage reply = w->reply();
                         // A reply without arguments still counts as success, which is all that
                         // the invocation and GNOME steps look at.
                         if (reply.type() == QDBusMessage::ReplyMessage)
                             then(reply);
                         else
                             then(std::nullopt);
                     });
}

// GNOME Shell shows its overview for the search, which is the overview of the windows too.
void openGnomeOverview(const QDBusConnection& bus, std::function<void(bool)> done)
{
    call(bus,
         QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                        QStringLiteral("org.gnome.Shell"), QStringLiteral("FocusSearch")),
         [done = std::move(done)](const std::optional<QDBusMessage>& reply) { done(reply.has_value()); });
}

} // namespace

void openWindowOverview(const QDBusConnection& bus, std::function<void(bool)> done)
{
    const QString service = QStringLiteral("org.kde.kglobalaccel");
    const QString path = QStringLiteral("/component/kwin");
    const QString component = QStringLiteral("org.kde.kglobalaccel.Component");
    // An unknown shortcut is ignored without an error, so the names KWin has are read first.
    call(bus, QDBusMessage::createMethodCall(service, path, component, QStringLiteral("shortcutNames")),
         [bus, service, path, component, done = std::move(done)](const std::optional<QDBusMessage>& names) mutable {
             // No answer gives an empty list, so the loop finds nothing and GNOME Shell is tried
             // next.
             const QStringList known = names && !names->arguments().isEmpty()
                                           ? names->arguments().constFirst().toStringList()
                                           : QStringList{};
             for (const QString& shortcut : {QStringLiteral("Overview"), QStringLiteral("ExposeAll")}) {
                 if (!known.contains(shortcut)) continue;
                 QDBusMessage invoke =
                     QDBusMessage::createMethodCall(service, path, component, QStringLiteral("invokeShortcut"));
                 invoke << shortcut;
                 // The bus is captured by value because the caller's reference may be gone when
                 // the reply comes.
                 call(bus, invoke, [bus, done = std::move(done)](const std::optional<QDBusMessage>& reply) mutable {
                     if (reply)
                         done(true);
                     else
                         openGnomeOverview(bus, std::move(done));
                 });
                 // Has to leave here, since done has been moved into the lambda above. A failed
                 // "Overview" therefore leads to GNOME Shell, not to "ExposeAll".
                 return;
             }
             openGnomeOverview(bus, std::move(done));
         });
}

void openWindowOverview(std::function<void(bool)> done)
{
    openWindowOverview(QDBusConnection::sessionBus(), std::move(done));
}

} // namespace kestrove::platform
