#pragma once

// A private X server for the tests that need one: Xvfb on a free display number, ended with
// the object. Header-only so that every test program can use it.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>

#include <chrono>
#include <functional>
#include <thread>

namespace kestrove::testing {

class XvfbServer {
public:
    // `extra`: further arguments for the server, such as {"-extension", "DPMS"} to leave one out.
    explicit XvfbServer(const QString& screen = QStringLiteral("800x600x24"), const QStringList& extra = {})
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        process_.start(QStringLiteral("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                // No reset when the last client leaves: the
                                                // next test's clients would race it.
                                                QStringLiteral("-noreset"),
                                                QStringLiteral("-screen"), QStringLiteral("0"), screen} +
                                                   extra);
        if (!process_.waitForStarted(5000))
            return;
        // Xvfb writes the display number once it takes connections.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        const QByteArray number = process_.readLine().trimmed();
        if (!number.isEmpty())
            display_ = ":" + number;
    }
    ~XvfbServer()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", or empty when no server could be started.
    const QByteArray& display() const { return display_; }

private:
    QProcess process_;
    QByteArray display_;
};

// Polls `done` every 10 ms for up to `seconds`; whether it became true.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 3)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace kestrove::testing
