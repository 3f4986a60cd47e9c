#pragma once

// The private servers a test may need, each started and ended by the test itself: an X server
// (Xvfb on a display it picks itself, with openbox as the window manager when asked) and a
// D-Bus daemon with no service files, so that nothing on the machine is activated on it and
// the user's own display and buses are never touched. Also a few raw xcb helpers the tests use
// to play another client. Header-only so that every test program can use it.
//
// A server that does not start is a failed test under CI (CI=true, where scripts/setup has
// installed everything) and a skip with the reason elsewhere: REQUIRE_RUNNING.

#include <QByteArray>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

namespace kestrove::testing {

// Whether the tests run under CI, where every helper program is installed and must start.
inline bool underCI()
{
    return qgetenv("CI") == "true";
}

// In a test body or SetUp: ends the test when `reason` (why a helper can't be used) is not
// empty, failed under CI and skipped elsewhere.
#define REQUIRE_NO_REASON(reason) \
    do { \
        if (const QString reason_ = (reason); !reason_.isEmpty()) { \
            if (::kestrove::testing::underCI()) FAIL() << reason_.toStdString(); \
            GTEST_SKIP() << reason_.toStdString(); \
        } \
    } while (false)
// A server (anything with unavailable()) that must run.
#define REQUIRE_RUNNING(server) REQUIRE_NO_REASON((server).unavailable())
// A helper program that must be installed ("xdotool").
#define REQUIRE_PROGRAM(name) REQUIRE_NO_REASON(::kestrove::testing::missingProgram(name))

inline QString missingProgram(const char* name)
{
    if (!QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty()) return {};
    return QString::fromLatin1(name) + QStringLiteral(" is not installed");
}

// Polls `done` every 10 ms for up to `seconds`; whether it became true. For threads that are
// not Qt's; QTest::qWaitFor where events must be handled meanwhile.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 3)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

inline void endProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) process.kill();
    process.waitForFinished(3000);
}

class XServer {
public:
    struct Options {
        QString screen = QStringLiteral("1280x800x24");
        bool windowManager = false; // openbox, waited for until it has finished starting
        QStringList extra;          // further arguments for Xvfb, such as {"-extension", "DPMS"}
    };

    explicit XServer(bool windowManager = false) : XServer(Options{QStringLiteral("1280x800x24"), windowManager, {}}) {}

    explicit XServer(const Options& options)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            reason_ = QStringLiteral("Xvfb is not installed");
            return;
        }
        xvfb_.setProgram(QStringLiteral("Xvfb"));
        // No reset when the last client leaves: the next test's clients would race it.
        xvfb_.setArguments(QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                       QStringLiteral("0"), options.screen, QStringLiteral("-nolisten"),
                                       QStringLiteral("tcp"), QStringLiteral("-noreset")} +
                           options.extra);
        xvfb_.setStandardErrorFile(QProcess::nullDevice());
        xvfb_.start();
        if (!xvfb_.waitForStarted(5000)) {
            reason_ = QStringLiteral("Xvfb did not start");
            return;
        }
        // Xvfb writes the display number once it takes connections.
        QElapsedTimer clock;
        clock.start();
        while (!xvfb_.canReadLine() && clock.elapsed() < 15000 && xvfb_.state() == QProcess::Running)
            xvfb_.waitForReadyRead(200);
        const QByteArray number = xvfb_.readLine().trimmed();
        if (number.isEmpty()) {
            reason_ = QStringLiteral("Xvfb gave no display");
            return;
        }
        display_ = QStringLiteral(":") + QString::fromLatin1(number);
        connection_ = xcb_connect(display_.toLatin1().constData(), &screenNumber_);
        if (xcb_connection_has_error(connection_)) {
            reason_ = QStringLiteral("Xvfb can't be reached on ") + display_;
            return;
        }
        if (options.windowManager) startWindowManager(environment());
    }

    ~XServer()
    {
        if (connection_) xcb_disconnect(connection_);
        endProcess(wm_);
        endProcess(xvfb_);
    }

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Empty when the server (and the window manager asked for) runs; else why not.
    const QString& unavailable() const { return reason_; }
    // ":N"; empty when no server runs.
    const QString& display() const { return display_; }
    QByteArray displayName() const { return display_.toLatin1(); }
    // The test's own connection to the server.
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const
    {
        auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber_; ++i) xcb_screen_next(&it);
        return it.data->root;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display_);
        return env;
    }

    // Runs a client such as xdotool on this display and waits for it.
    bool run(const QString& program, const QStringList& arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, arguments);
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // Starts openbox in `env` (a run's own home, its bus) and waits until it has finished
    // starting; unavailable() says why when it doesn't within 10 s.
    void startWindowManager(const QProcessEnvironment& env)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            reason_ = QStringLiteral("openbox is not installed");
            return;
        }
        wm_.setProcessEnvironment(env);
        wm_.setProgram(QStringLiteral("openbox"));
        wm_.setArguments({QStringLiteral("--sm-disable")});
        wm_.setStandardOutputFile(QProcess::nullDevice());
        wm_.setStandardErrorFile(QProcess::nullDevice());
        wm_.start();
        if (!QTest::qWaitFor([this] { return windowManagerRuns(); }, 10000))
            reason_ = QStringLiteral("openbox did not finish starting within 10 s");
    }

    // Waits until the window manager has put a mapped window of ours into its frame. A map
    // request that came while openbox was still starting can get lost, so the window is mapped
    // anew when nothing happened for a while.
    bool waitManaged(xcb_window_t window) const
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const bool framed = QTest::qWaitFor(
                [&] {
                    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
                    const bool inFrame = tree && tree->parent != tree->root;
                    std::free(tree);
                    return inFrame;
                },
                1000);
            if (framed) return true;
            xcb_unmap_window(connection_, window);
            xcb_map_window(connection_, window);
            xcb_flush(connection_);
        }
        return false;
    }

    // Whether a window manager runs and has finished starting: it owns the screen's manager
    // selection, which only one client can, and has published its client list. A window mapped
    // in between may be left unmanaged by openbox, so tests wait for both.
    bool windowManagerRuns() const
    {
        // Asked without taking anything: a probe that selected the root's redirect itself, even
        // for a moment, could make a window manager that starts just then give up.
        const xcb_atom_t manager = internAtom(connection_, "WM_S0");
        auto* owner =
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, manager), nullptr);
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        if (!owned) return false;
        const xcb_atom_t list = internAtom(connection_, "_NET_CLIENT_LIST");
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root(), list, XCB_ATOM_WINDOW, 0, 1), nullptr);
        const bool published = reply && reply->type == XCB_ATOM_WINDOW;
        std::free(reply);
        return published;
    }

private:
    QProcess xvfb_;
    QProcess wm_;
    QString display_;
    QString reason_;
    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
};

// A private D-Bus daemon of the session type.
class PrivateBus {
public:
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            reason_ = QStringLiteral("dbus-daemon is not installed");
            return;
        }
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            reason_ = QStringLiteral("the bus configuration couldn't be written");
            return;
        }
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                  "<auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(dir_.path())
                       .toUtf8());
        file.close();
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                              QStringLiteral("--print-address=1")});
        // It complains that it can't raise its descriptor limit; nothing a test needs to see.
        daemon_.setStandardErrorFile(QProcess::nullDevice());
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) {
            reason_ = QStringLiteral("dbus-daemon did not start");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (!daemon_.canReadLine() && clock.elapsed() < 10000 && daemon_.state() == QProcess::Running)
            daemon_.waitForReadyRead(200);
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address_.isEmpty()) reason_ = QStringLiteral("dbus-daemon gave no address within 10 s");
    }

    ~PrivateBus()
    {
        for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
        endProcess(daemon_);
    }

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus runs; else why it doesn't.
    const QString& unavailable() const { return reason_; }
    const QString& address() const { return address_; }

    // A new connection of its own to the bus (each is one peer with its own unique name).
    QDBusConnection connect()
    {
        const QString name = QStringLiteral("kestrove-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString reason_;
    QStringList names_;
};

// A plain top-level window of another client, as a user's app would have.
inline xcb_window_t makeWindow(xcb_connection_t* c, xcb_window_t root, int x, int y, int w, int h,
                               uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE)
{
    const xcb_window_t id = xcb_generate_id(c);
    const uint32_t values[] = {0x336699, events};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(c, id);
    xcb_flush(c);
    return id;
}

// Counts the key presses that reach the connection within `ms` milliseconds.
inline int keyPressesWithin(xcb_connection_t* c, int ms)
{
    int presses = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS) ++presses;
            std::free(e);
        }
        QTest::qWait(20);
    }
    return presses;
}

} // namespace kestrove::testing
