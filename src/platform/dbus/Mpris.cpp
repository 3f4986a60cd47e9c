/*
 * Finds the media players on the bus, reads their state and sends them transport commands. A read
 * goes from ListNames through runningPlayers to askPlayers, which sends one GetAll to each player
 * and gathers the answers in a shared Round until none is outstanding. Replies vary in how their
 * values are wrapped, so stateFrom passes them through small converters that yield empty text or
 * no number for what they can't use. All calls go through watch, which applies the time-out and
 * treats failures as replies.
 */
#include "platform/dbus/Mpris.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMetaType>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace kestrove::platform {

namespace {

const QString playerPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString playerPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// Values inside a variant arrive either as themselves or, for containers, still marshalled.
QVariantMap mapFrom(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    // A nested variant is unwrapped until the value inside is reached; what is not a map then ends
    // as an empty map.
    if (value.userType() == qMetaTypeId<QDBusVariant>()) return mapFrom(value.value<QDBusVariant>().variant());
    return value.toMap();
}

QString textFrom(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>()).join(QStringLiteral(", "));
    if (value.userType() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", "));
    if (value.userType() == QMetaType::QString) return value.toString();
    // Numbers and other types give no text rather than a converted one, and so does a missing key,
    // whose value is an invalid QVariant.
    return {};
}

// MPRIS gives times as whole microseconds; some players send them as other number types.
std::optional<double> secondsFrom(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Double: {
        const double micro = value.toDouble();
        if (!std::isfinite(micro)) return std::nullopt;
        return micro / 1e6;
    }
    default: return std::nullopt;
    }
}

PlayerState stateFrom(const QString& busName, const QVariantMap& properties)
{
    PlayerState state;
    state.busName = busName;
    // Set for a reply even when it carries no properties; missing ones leave empty text or no
    // number.
    state.answered = true;
    state.status = properties.value(QStringLiteral("PlaybackStatus")).toString();
    const QVariantMap metadata = mapFrom(properties.value(QStringLiteral("Metadata")));
    state.title = textFrom(metadata.value(QStringLiteral("xesam:title")));
    state.artist = textFrom(metadata.value(QStringLiteral("xesam:artist")));
    state.album = textFrom(metadata.value(QStringLiteral("xesam:album")));
    state.artUrl = textFrom(metadata.value(QStringLiteral("mpris:artUrl")));
    state.length = secondsFrom(metadata.value(QStringLiteral("mpris:length")));
    state.position = secondsFrom(properties.value(QStringLiteral("Position")));
    return state;
}

QString methodFor(PlayerCommand command)
{
    switch (command) {
    case PlayerCommand::previous: return QStringLiteral("Previous");
    case PlayerCommand::playPause: return QStringLiteral("PlayPause");
    case PlayerCommand::next: return QStringLiteral("Next");
    }
    return {};
}

// The media players among the names on the bus (the reply to ListNames), sorted; none when the
// bus gave no list.
QStringList runningPlayers(const QDBusMessage& names)
{
    QStringList players;
    // Asking for more than the prefix skips a name that ends right after it; unique names such as
    // :1.42 don't match at all.
    if (names.type() == QDBusMessage::ReplyMessage && !names.arguments().isEmpty())
        for (const QString& name : names.arguments().constFirst().toStringList())
            if (name.startsWith(playerPrefix) && name.size() > playerPrefix.size()) players << name;
    players.sort();
    return players;
}

class DBusMediaPlayers final : public QObject, public MediaPlayers {
public:
    DBusMediaPlayers(const QDBusConnection& bus, int timeoutMs) : bus_(bus), timeoutMs_(timeoutMs) {}

    void read(Read done) override
    {
        const QDBusMessage list = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
        watch(list, [this, done = std::move(done)](const QDBusMessage& reply) mutable {
            askPlayers(runningPlayers(reply), std::move(done));
        });
    }

    void tellPlayer(const QString& busName, PlayerCommand command, std::function<void()> done) override
    {
        const QDBusMessage call =
            QDBusMessage::createMethodCall(busName, playerPath, playerInterface, methodFor(command));
        // The reply is dropped, error or not: it only marks the moment to run done, which may be
        // empty.
        watch(call, [done = std::move(done)](const QDBusMessage&) {
            if (done) done();
        });
    }

private:
    // Every player is asked at once; the round ends when the last one has answered or timed out.
    void askPlayers(const QStringList& names, Read done)
    {
        // With no players no reply would ever bring the count down to zero, so the round has to
        // end here.
        if (names.isEmpty()) {
            done({});
            return;
        }
        struct Round {
            QList<PlayerState> states;
            int waiting = 0;
            Read done;
        };
        auto round = std::make_shared<Round>();
        // Counts the replies still due, errors and time-outs included. With three players it goes
        // 3, 2, 1, 0, and only the third reply runs done.
        round->waiting = int(names.size());
        round->done = std::move(done);
        for (const QString& name : names) {
            // Each player starts as unanswered, and one that fails or times out keeps this entry.
            PlayerState silent;
            silent.busName = name;
            round->states << silent;
        }
        for (int i = 0; i < names.size(); ++i) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                names[i], playerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
            call << playerInterface;
            // The callbacks share the round and keep it alive until the last is gone. The index,
            // not the order of arrival, decides the slot, so the result stays sorted.
            watch(call, [round, i](const QDBusMessage& reply) {
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                    round->states[i] = stateFrom(round->states[i].busName, mapFrom(reply.arguments().constFirst()));
                if (--round->waiting == 0) round->done(round->states);
            });
        }
    }

    // Sends `call` and hands its reply, its error or the time-out's error to `handle` once.
    // An unreachable bus answers at once with an error, still through the event loop.
    void watch(const QDBusMessage& call, std::function<void(const QDBusMessage&)> handle)
    {
        // Being a child of this object, the watcher is deleted with it: a callback that captured
        // this can't outlive it, and a round still running then ends without calling done.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this,
                         [handle = std::move(handle)](QDBusPendingCallWatcher* w) {
                             w->deleteLater();
                             handle(w->reply());
                         });
    }

    QDBusConnection bus_;
    int timeoutMs_;
};

} // namespace

std::unique_ptr<MediaPlayers> makeMediaPlayers()
{
    return makeMediaPlayers(QDBusConnection::sessionBus());
}

std::unique_ptr<MediaPlayers> makeMediaPlayers(const QDBusConnection& bus, int timeoutMs)
{
    return std::make_unique<DBusMediaPlayers>(bus, timeoutMs);
}

} // namespace kestrove::platform
