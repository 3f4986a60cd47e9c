#pragma once

// Stand-ins for what the music player talks to: media players on a private bus, and a lyrics
// and artwork server on 127.0.0.1 that speaks https with a certificate made for the test.

#include "platform/TestBus.h"
#include "support/HttpsServer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>

namespace kestrove::test {

// One media player: answers GetAll of its player interface from `status`, `metadata` and
// `position` (microseconds) and records the transport commands it is sent. A silent player
// keeps every question and never answers.
class FakePlayer final : public QDBusVirtualObject {
public:
    QString status = QStringLiteral("Playing");
    QVariantMap metadata;
    qlonglong position = 0;
    bool silent = false;
    bool failing = false; // answers with an error
    QStringList commands;
    int questions = 0;

    void setTrack(const QString& title, const QString& artist, const QString& album, qlonglong lengthMicro,
                  const QString& artUrl = {})
    {
        metadata = {{QStringLiteral("xesam:title"), title},
                    {QStringLiteral("xesam:artist"), QStringList{artist}},
                    {QStringLiteral("xesam:album"), album},
                    {QStringLiteral("mpris:length"), lengthMicro}};
        if (!artUrl.isEmpty()) metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            message.member() == QLatin1String("GetAll")) {
            ++questions;
            if (silent) return true; // taken, never answered
            if (failing) {
                connection.send(message.createErrorReply(QStringLiteral("org.example.Broken"), QStringLiteral("no")));
                return true;
            }
            const QVariantMap properties{{QStringLiteral("PlaybackStatus"), status},
                                         {QStringLiteral("Metadata"), metadata},
                                         {QStringLiteral("Position"), position}};
            connection.send(message.createReply(QVariant::fromValue(properties)));
            return true;
        }
        if (message.interface() == QLatin1String("org.mpris.MediaPlayer2.Player")) {
            commands << message.member();
            connection.send(message.createReply());
            return true;
        }
        return false;
    }
};

// A player served on its own connection to `bus` under `busName`.
struct ServedPlayer {
    ServedPlayer(PrivateBus& bus, const QString& busName) : connection(bus.connect()), name(busName)
    {
        registered = connection.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player) &&
                     connection.registerService(busName);
    }
    ~ServedPlayer()
    {
        connection.unregisterService(name);
        connection.unregisterObject(QStringLiteral("/org/mpris/MediaPlayer2"));
    }
    FakePlayer player;
    QDBusConnection connection;
    QString name;
    bool registered = false;
};

} // namespace kestrove::test
