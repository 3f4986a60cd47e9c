#pragma once

// A headless KWin of its own for a test: `kwin_wayland --virtual` on a private bus, with a
// runtime folder and home of its own, so that nothing of the user's session is touched. The
// installed binary carries a file capability that a process without the matching privilege
// can't execute, so a copy without it runs (the same file, under the same name, which KWin
// reads its settings by). Input comes from the tests' fake-input helper (KESTROVE_KWIN_INPUT).
//
// A KWin that does not start is a failed test under CI: REQUIRE_RUNNING.

#include "platform/wayland/KWinScript.h"
#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kestrove::testing {

class KWinServer {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;

    explicit KWinServer(PrivateBus& bus) : bus_(bus)
    {
        if (!bus.unavailable().isEmpty()) {
            reason_ = bus.unavailable();
            return;
        }
        const QString installed = QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"));
        if (installed.isEmpty()) {
            reason_ = QStringLiteral("kwin_wayland is not installed (kwin-wayland)");
            return;
        }
        if (!folder_.isValid() || !QDir(folder_.path()).mkpath(QStringLiteral("bin")) ||
            !QDir(folder_.path()).mkpath(QStringLiteral("run")) ||
            !QDir(folder_.path()).mkpath(QStringLiteral("home"))) {
            reason_ = QStringLiteral("KWin's folders couldn't be made");
            return;
        }
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString binary = folder_.filePath(QStringLiteral("bin/kwin_wayland"));
        if (!QFile::copy(installed, binary)) {
            reason_ = QStringLiteral("kwin_wayland couldn't be copied");
            return;
        }
        kwin_.setProcessEnvironment(environment());
        kwin_.setProgram(binary);
        kwin_.setArguments({QStringLiteral("--virtual"), QStringLiteral("--width"), QString::number(kWidth),
                            QStringLiteral("--height"), QString::number(kHeight), QStringLiteral("--socket"),
                            socketName()});
        kwin_.setProcessChannelMode(QProcess::MergedChannels);
        kwin_.start();
        if (!kwin_.waitForStarted(5000)) {
            reason_ = QStringLiteral("kwin_wayland did not start");
            return;
        }
        // Running once its socket takes clients and its scripting answers on the bus.
        QDBusConnection probe = bus.connect();
        const bool up = QTest::qWaitFor(
            [&] {
                return kwin_.state() == QProcess::Running &&
                       QFile::exists(QDir(runtimeFolder()).filePath(socketName())) && probe.interface() &&
                       probe.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value();
            },
            20000);
        if (!up)
            reason_ = QStringLiteral("kwin_wayland did not come up within 20 s: ") +
                      QString::fromLocal8Bit(kwin_.readAll()).right(2000);
    }

    ~KWinServer()
    {
        input_.reset();
        endProcess(kwin_);
    }

    KWinServer(const KWinServer&) = delete;
    KWinServer& operator=(const KWinServer&) = delete;

    const QString& unavailable() const { return reason_; }
    QString runtimeFolder() const { return folder_.filePath(QStringLiteral("run")); }
    QString socketName() const { return QStringLiteral("wayland-kestrove-test"); }
    // What KWin has printed so far (its scripts' print() among it).
    QString output() { return output_ += QString::fromLocal8Bit(kwin_.readAll()); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.insert(QStringLiteral("HOME"), folder_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        env.insert(QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
        return env;
    }

    // Starts the fake-input helper once; empty when it runs, else why not.
    QString startInput()
    {
#ifdef KESTROVE_KWIN_INPUT
        if (input_) return {};
        input_ = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socketName());
        input_->setProcessEnvironment(env);
        input_->setProgram(QStringLiteral(KESTROVE_KWIN_INPUT));
        input_->start();
        if (!input_->waitForStarted(5000)) return QStringLiteral("the fake-input helper did not start");
        if (!QTest::qWaitFor([&] { return input_->canReadLine() || input_->state() != QProcess::Running; }, 10000) ||
            input_->readLine().trimmed() != "ready")
            return QStringLiteral("the fake-input helper did not get KWin's fake input: ") +
                   QString::fromLocal8Bit(input_->readAllStandardError());
        return {};
#else
        return QStringLiteral("the fake-input helper was not built (plasma-wayland-protocols, libwayland-dev)");
#endif
    }

    // One command of the helper ("move 300 200", "down 56"), waited for until KWin has it.
    bool send(const QByteArray& command)
    {
        if (!input_ || input_->state() != QProcess::Running) return false;
        input_->write(command + '\n');
        if (!QTest::qWaitFor([&] { return input_->canReadLine(); }, 5000)) return false;
        return input_->readLine().trimmed() == "ok";
    }

private:
    PrivateBus& bus_;
    QTemporaryDir folder_;
    QProcess kwin_;
    std::unique_ptr<QProcess> input_;
    QString reason_;
    QString output_;
};

// Whether the KWin on `bus` has our dial keys' script loaded.
inline bool kwinHasOurScript(QDBusConnection bus)
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                       QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"));
    m << QString::fromLatin1(platform::kKWinScriptName);
    QDBusPendingCall pending = bus.asyncCall(m, 5000);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000) || pending.isError()) return false;
    return pending.reply().arguments().value(0).toBool();
}

} // namespace kestrove::testing
