#pragma once

// Stand-ins for what the music player talks to: media players on a private bus, and a lyrics
// and artwork server on 127.0.0.1 that speaks https with a certificate made for the test.

#include "platform/TestBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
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
        if (!artUrl.isEmpty())
            metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            message.member() == QLatin1String("GetAll")) {
            ++questions;
            if (silent)
                return true; // taken, never answered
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

// An https server on 127.0.0.1 with a certificate made by openssl for that address, which the
// test process trusts from then on. `answer` gives the body and the delay for each request.
class HttpsServer final : public QObject {
public:
    struct Reply {
        QByteArray body;
        int delayMs = 0;
        QByteArray contentType = "application/json";
    };
    std::function<Reply(const QUrl&)> answer = [](const QUrl&) { return Reply{"{}"}; };
    QList<QUrl> requests;           // every request in the order they came
    QList<QByteArray> userAgents;
    int connections = 0;

    HttpsServer()
    {
        const QString key = dir_.filePath(QStringLiteral("key.pem"));
        const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            reason_ = QStringLiteral("openssl could not make a certificate: ") +
                      QString::fromLocal8Bit(openssl.readAllStandardError());
            return;
        }
        QFile keyFile(key), certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
            reason_ = QStringLiteral("the certificate can't be read");
            return;
        }
        const QSslCertificate certificate(certFile.readAll(), QSsl::Pem);
        const QSslKey privateKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
        serverSide.setLocalCertificate(certificate);
        serverSide.setPrivateKey(privateKey);
        server_.setSslConfiguration(serverSide);
        QSslConfiguration clientSide = QSslConfiguration::defaultConfiguration();
        clientSide.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(clientSide);
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
        if (!server_.listen(QHostAddress::LocalHost, 0))
            reason_ = QStringLiteral("the test server can't listen: ") + server_.errorString();
    }

    const QString& unavailable() const { return reason_; }
    QUrl base() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort())); }
    QString address(const QString& path) const { return base().toString() + path; }

private:
    void serve(QTcpSocket* socket)
    {
        ++connections;
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            const QUrl url = base().resolved(QUrl::fromEncoded(first.value(1)));
            requests << url;
            for (const QByteArray& line : lines)
                if (line.toLower().startsWith("user-agent:"))
                    userAgents << line.mid(11).trimmed();
            const Reply reply = answer(url);
            // The socket is the timer's context: a client that gave up takes the answer with it.
            QTimer::singleShot(reply.delayMs, socket, [socket, reply] {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " +
                             QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
                socket->disconnectFromHost();
            });
        });
    }

    QTemporaryDir dir_;
    QSslServer server_;
    QString reason_;
};

} // namespace kestrove::test
