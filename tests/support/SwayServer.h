#pragma once

// A headless sway of the test's own (support/VirtualPointer.h gives its seat, which has none, a
// pointer for the test to move and click). sway refuses to run as root, so a test run as root starts it as the
// unprivileged "nobody"; everything it keeps (its socket, its home) lies in a private folder.
// The clients of the test may run as root: they reach the socket by its path.
//
// A sway that does not start is a failed test under CI (REQUIRE_RUNNING), as with the X server.

#include "support/TestServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstring>
#include <grp.h>
#include <unistd.h>

namespace kestrove::testing {

class SwayServer {
public:
    // `outputs` headless outputs (HEADLESS-1, HEADLESS-2, ...), and lines added to sway's
    // configuration (their places and scales, bindings). With `bus`, a session bus of sway's
    // user that the commands of its bindings call (busAddress()).
    explicit SwayServer(int outputs = 1, const QStringList& config = {}, bool bus = false)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty()) {
            reason_ = QStringLiteral("sway is not installed");
            return;
        }
        if (!root_.isValid()) {
            reason_ = QStringLiteral("no folder for sway");
            return;
        }
        const QString runtime = root_.filePath(QStringLiteral("run"));
        const QString home = root_.filePath(QStringLiteral("home"));
        QDir().mkpath(runtime);
        QDir().mkpath(home);
        QFile conf(root_.filePath(QStringLiteral("sway.conf")));
        if (!conf.open(QIODevice::WriteOnly)) {
            reason_ = QStringLiteral("sway's configuration can't be written");
            return;
        }
        conf.write("xwayland disable\ndefault_border none\n");
        for (const QString& line : config) conf.write(line.toUtf8() + '\n');
        conf.close();
        if (!giveToUser(root_.path())) {
            reason_ = QStringLiteral("the folder can't be given to nobody");
            return;
        }
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        if (bus && !startBus()) return;

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        if (bus) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        env.insert(QStringLiteral("WLR_HEADLESS_OUTPUTS"), QString::number(outputs));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("SWAYSOCK"));
        sway_.setProcessEnvironment(env);
        sway_.setProgram(QStringLiteral("sway"));
        sway_.setArguments({QStringLiteral("-c"), conf.fileName()});
        sway_.setStandardOutputFile(root_.filePath(QStringLiteral("sway.log")));
        sway_.setStandardErrorFile(root_.filePath(QStringLiteral("sway.log")));
        runAsUser(sway_);
        sway_.start();
        if (!sway_.waitForStarted(5000)) {
            reason_ = QStringLiteral("sway did not start");
            return;
        }
        // Its socket appears once it takes clients.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000 && sway_.state() == QProcess::Running) {
            const QStringList sockets =
                QDir(runtime).entryList({QStringLiteral("wayland-*")}, QDir::System | QDir::NoDotAndDotDot);
            for (const QString& name : sockets)
                if (!name.endsWith(QStringLiteral(".lock"))) socket_ = runtime + '/' + name;
            if (!socket_.isEmpty()) break;
            QThread::msleep(20);
        }
        if (socket_.isEmpty()) reason_ = QStringLiteral("sway did not start: ") + QString::fromUtf8(log().right(2000));
    }

    ~SwayServer()
    {
        endProcess(sway_);
        endProcess(bus_);
    }

    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    // Ends sway now (its clients' connections break).
    void stop() { endProcess(sway_); }

    // Empty when sway runs; else why not.
    const QString& unavailable() const { return reason_; }
    // The path of its Wayland socket: a client's WAYLAND_DISPLAY.
    const QString& socket() const { return socket_; }
    QByteArray log() const
    {
        QFile file(root_.filePath(QStringLiteral("sway.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    const QString& busAddress() const { return busAddress_; }

    // Types keys as wtype does (its arguments), on a virtual keyboard of sway's seat.
    bool type(const QStringList& wtypeArguments) const
    {
        QProcess p;
        p.setProcessEnvironment(clientEnvironment());
        p.start(QStringLiteral("wtype"), wtypeArguments);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Makes `process` run as sway's user (nobody when the test runs as root).
    static void runAsUser(QProcess& process)
    {
        if (::geteuid() != 0) return;
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(126);
        });
    }
    // A new folder that sway's user owns, inside sway's own.
    QString userFolder(const QString& name) const
    {
        const QString path = root_.filePath(name);
        QDir().mkpath(path);
        giveToUser(path);
        return path;
    }
    // Gives `path` (and what lies in it) to sway's user.
    static bool giveToUser(const QString& path)
    {
        if (::geteuid() != 0) return true;
        if (::chown(QFile::encodeName(path).constData(), nobody, nobody) != 0) return false;
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            for (const QString& entry : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                if (!giveToUser(path + '/' + entry)) return false;
        return true;
    }

    // The environment of a GTK client of this sway.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), root_.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

private:
    static constexpr uid_t nobody = 65534;

    bool startBus()
    {
        const QString folder = userFolder(QStringLiteral("bus"));
        QFile conf(root_.filePath(QStringLiteral("bus.conf")));
        if (!conf.open(QIODevice::WriteOnly)) {
            reason_ = QStringLiteral("the bus's configuration can't be written");
            return false;
        }
        conf.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\"><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                           "<allow own=\"*\"/>"
                           "</policy></busconfig>\n")
                .arg(folder)
                .toUtf8());
        conf.close();
        giveToUser(conf.fileName());
        bus_.setProgram(QStringLiteral("dbus-daemon"));
        bus_.setArguments({QStringLiteral("--config-file=") + conf.fileName(), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
        bus_.setStandardErrorFile(QProcess::nullDevice());
        runAsUser(bus_);
        bus_.start();
        QElapsedTimer clock;
        clock.start();
        while (bus_.waitForStarted(5000) && !bus_.canReadLine() && clock.elapsed() < 10000 &&
               bus_.state() == QProcess::Running)
            bus_.waitForReadyRead(200);
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
        if (busAddress_.isEmpty()) reason_ = QStringLiteral("the session bus for sway did not start");
        return !busAddress_.isEmpty();
    }

    QTemporaryDir root_;
    QProcess sway_;
    QProcess bus_;
    QString busAddress_;
    QString socket_;
    QString reason_;
};

} // namespace kestrove::testing
