#pragma once

// A private X server for one test: Xvfb on a display it picks itself, optionally with openbox
// as the window manager, started and stopped by the test. Tests skip with the reason when
// Xvfb is missing. Also a few raw xcb helpers the tests use to play another client.

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace kestrove::test {

inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

class XServer {
public:
    explicit XServer(bool windowManager = false)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
            reason_ = QStringLiteral("Xvfb is not installed");
            return;
        }
        xvfb_.setProgram(QStringLiteral("Xvfb"));
        xvfb_.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
        xvfb_.setStandardErrorFile(QProcess::nullDevice());
        xvfb_.start();
        if (!xvfb_.waitForStarted(5000)) {
            reason_ = QStringLiteral("Xvfb did not start");
            return;
        }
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
        if (windowManager) {
            if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
                reason_ = QStringLiteral("openbox is not installed");
                return;
            }
            wm_.setProcessEnvironment(environment());
            wm_.setProgram(QStringLiteral("openbox"));
            wm_.setArguments({QStringLiteral("--sm-disable")});
            wm_.setStandardOutputFile(QProcess::nullDevice());
            wm_.setStandardErrorFile(QProcess::nullDevice());
            wm_.start();
            if (!QTest::qWaitFor([this] { return windowManagerRuns(); }, 10000))
                reason_ = QStringLiteral("openbox did not start");
        }
    }

    ~XServer()
    {
        if (connection_)
            xcb_disconnect(connection_);
        for (QProcess* p : {&wm_, &xvfb_}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const QString& unavailable() const { return reason_; }
    const QString& display() const { return display_; }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const
    {
        auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber_; ++i)
            xcb_screen_next(&it);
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

    // Whether a window manager runs and has finished starting: it holds the substructure
    // redirect, which only one client can, and has published its client list. A window mapped
    // in between may be left unmanaged by openbox, so tests wait for both.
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
            if (framed)
                return true;
            xcb_unmap_window(connection_, window);
            xcb_map_window(connection_, window);
            xcb_flush(connection_);
        }
        return false;
    }

    bool windowManagerRuns() const
    {
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_change_window_attributes_checked(connection_, root(), XCB_CW_EVENT_MASK, &mask));
        const bool taken = error != nullptr;
        std::free(error);
        if (!taken) {
            const uint32_t none = 0;
            xcb_change_window_attributes(connection_, root(), XCB_CW_EVENT_MASK, &none);
            xcb_flush(connection_);
            return false;
        }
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

// A plain top-level window of another client, as a user's app would have.
inline xcb_window_t makeWindow(xcb_connection_t* c, xcb_window_t root, int x, int y, int w, int h,
                               uint32_t events = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_FOCUS_CHANGE)
{
    const xcb_window_t id = xcb_generate_id(c);
    const uint32_t values[] = {0x336699, events};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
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
            if ((e->response_type & 0x7f) == XCB_KEY_PRESS)
                ++presses;
            std::free(e);
        }
        QTest::qWait(20);
    }
    return presses;
}

} // namespace kestrove::test
