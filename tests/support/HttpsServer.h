/*
 * Makes a throwaway certificate, installs it in Qt's default TLS settings and then listens on a
 * port the system picks. Each accepted socket goes to serve(), which gathers bytes until the
 * request head is complete, records the request, asks `answer` for a Reply and writes it after the
 * delay. Everything runs through signals and timers, so the test needs a running event loop. A
 * test checks unavailable() first and sets `answer` before the requests it is meant for.
 */
#pragma once

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace kestrove::test {

// An https server on 127.0.0.1 with a certificate made by openssl for that address, which the
// test process trusts from then on. `answer` gives the body and the delay for each request.
class HttpsServer final : public QObject {
public:
    struct Reply {
        QByteArray body;
        int delayMs = 0;
        QByteArray contentType = "application/json";
        int status = 200;
        // Fewer bytes than the length the answer announces: a download cut short.
        qsizetype cutAfter = -1;
    };
    // Called as soon as a request head is complete; only the writing waits for delayMs. The
    // request is already in `requests` by then, so the function can decide by how many have come.
    std::function<Reply(const QUrl&)> answer = [](const QUrl&) { return Reply{"{}"}; };
    QList<QUrl> requests; // every request in the order they came
    // A request without the header adds nothing here, so indexes match those of `requests` only
    // while every client sends one.
    QList<QByteArray> userAgents;
    int connections = 0;

    HttpsServer()
    {
        const QString key = dir_.filePath(QStringLiteral("key.pem"));
        const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // Blocks for up to 30 seconds. Returning here leaves the process's default TLS settings as
        // they were and the server not listening.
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
        // Taken before the default changes below, so the private key stays in the server's own
        // settings.
        QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
        serverSide.setLocalCertificate(certificate);
        serverSide.setPrivateKey(privateKey);
        server_.setSslConfiguration(serverSide);
        QSslConfiguration clientSide = QSslConfiguration::defaultConfiguration();
        clientSide.addCaCertificate(certificate);
        // This is process-wide and outlasts the object. Only clients that take their settings from
        // the default after this point accept the certificate.
        QSslConfiguration::setDefaultConfiguration(clientSide);
        // One signal may stand for several waiting sockets, so the loop takes them until the queue
        // gives null.
        connect(&server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
        // Port 0 lets the system choose a free one, so servers in parallel tests don't collide.
        if (!server_.listen(QHostAddress::LocalHost, 0))
            reason_ = QStringLiteral("the test server can't listen: ") + server_.errorString();
    }

    // Empty once the server listens; base() has a usable port only then.
    const QString& unavailable() const { return reason_; }
    QUrl base() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort())); }
    QString address(const QString& path) const { return base().toString() + path; }

private:
    void serve(QTcpSocket* socket)
    {
        ++connections;
        // Shared with the handler below, because a request head may arrive in several reads and
        // must be kept between them.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // The blank line that ends the head hasn't come yet; the next readyRead tries again
            // with more bytes.
            if (end < 0) return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            buffer->clear();
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            // "GET /a?b=1 HTTP/1.1" splits into three parts, and the middle one, "/a?b=1", is
            // resolved against base(). value() gives an empty part for a malformed line instead of
            // failing.
            const QUrl url = base().resolved(QUrl::fromEncoded(first.value(1)));
            requests << url;
            // Header names are matched in any case; 11 is the length of "user-agent:", and
            // trimmed() also drops the carriage return that split('\n') leaves.
            for (const QByteArray& line : lines)
                if (line.toLower().startsWith("user-agent:")) userAgents << line.mid(11).trimmed();
            const Reply reply = answer(url);
            // The socket is the timer's context: a client that gave up takes the answer with it.
            QTimer::singleShot(reply.delayMs, socket, [socket, reply] {
                // With a 10-byte body and cutAfter 4, the header still announces 10 bytes but 4
                // are sent before the close. A cutAfter of 0 sends the headers alone, which is why
                // -1 means uncut.
                const QByteArray sent = reply.cutAfter >= 0 ? reply.body.left(reply.cutAfter) : reply.body;
                socket->write("HTTP/1.1 " + QByteArray::number(reply.status) +
                              (reply.status == 200 ? " OK" : " Error") + "\r\nContent-Type: " + reply.contentType +
                              "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                              "\r\nConnection: close\r\n\r\n" + sent);
                // Closes after the pending bytes are written, which keeps the promise of
                // "Connection: close" and lets the client notice a short body.
                socket->disconnectFromHost();
            });
        });
    }

    QTemporaryDir dir_;
    QSslServer server_;
    QString reason_;
};

} // namespace kestrove::test
