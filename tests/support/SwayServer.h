#pragma once

// A headless sway of the test's own, and a pointer on its seat (which has none) for the test to
// move and click. sway refuses to run as root, so a test run as root starts it as the
// unprivileged "nobody"; everything it keeps (its socket, its home) lies in a private folder.
// The clients of the test may run as root: they reach the socket by its path.
//
// A sway that does not start is a failed test under CI (REQUIRE_RUNNING), as with the X server.

#include "support/TestServers.h"

#include "wayland-virtual-pointer-client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <wayland-client.h>

#include <cstring>
#include <grp.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

namespace kestrove::testing {

class SwayServer {
public:
    // `outputs` headless outputs (HEADLESS-1, HEADLESS-2, ...), and lines added to sway's
    // configuration (their places and scales, bindings).
    explicit SwayServer(int outputs = 1, const QStringList& config = {})
    {
        if (QStandardPaths::findExecutable(QStringLiteral("sway")).isEmpty()) {
            reason_ = QStringLiteral("sway is not installed");
            return;
        }
        if (!root_.isValid()) {
            reason_ = QStringLiteral("no folder for sway");
            return;
        }
        const bool asRoot = ::geteuid() == 0;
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
        for (const QString& path : {root_.path(), runtime, home, conf.fileName()}) {
            if (asRoot && ::chown(QFile::encodeName(path).constData(), nobody, nobody) != 0) {
                reason_ = QStringLiteral("the folder can't be given to nobody");
                return;
            }
        }
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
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
        if (asRoot)
            sway_.setChildProcessModifier([] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(126);
            });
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

    ~SwayServer() { endProcess(sway_); }

    SwayServer(const SwayServer&) = delete;
    SwayServer& operator=(const SwayServer&) = delete;

    // Empty when sway runs; else why not.
    const QString& unavailable() const { return reason_; }
    // The path of its Wayland socket: a client's WAYLAND_DISPLAY.
    const QString& socket() const { return socket_; }
    QByteArray log() const
    {
        QFile file(root_.filePath(QStringLiteral("sway.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The environment of a GTK client of this sway.
    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        env.remove(QStringLiteral("DISPLAY"));
        return env;
    }

private:
    static constexpr uid_t nobody = 65534;
    QTemporaryDir root_;
    QProcess sway_;
    QString socket_;
    QString reason_;
};

// A wlroots virtual pointer on the compositor's seat, on a connection of its own. Each step is
// sent and waited for (a round trip), and the test's event loop runs a little after it, so that
// clients in this process see it too.
class VirtualPointer {
public:
    // `layout`: the size of the compositor's whole output layout, in logical pixels.
    VirtualPointer(const QString& socket, QSize layout) : layout_(layout)
    {
        display_ = wl_display_connect(QFile::encodeName(socket).constData());
        if (!display_) return;
        registry_ = wl_display_get_registry(display_);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<VirtualPointer*>(data);
                if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_)
                    self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
                else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
                    self->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                        wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {},
        };
        wl_registry_add_listener(registry_, &listener, this);
        wl_display_roundtrip(display_);
        if (!manager_) return;
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
        wl_display_roundtrip(display_);
    }

    ~VirtualPointer()
    {
        if (pointer_) zwlr_virtual_pointer_v1_destroy(pointer_);
        if (manager_) zwlr_virtual_pointer_manager_v1_destroy(manager_);
        if (seat_) wl_seat_destroy(seat_);
        if (registry_) wl_registry_destroy(registry_);
        if (display_) wl_display_disconnect(display_);
    }

    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool ready() const { return pointer_ != nullptr; }
    QPoint at() const { return at_; }

    void moveTo(QPoint to, int settleMs = 15)
    {
        at_ = to;
        zwlr_virtual_pointer_v1_motion_absolute(pointer_, tick(), uint32_t(to.x()), uint32_t(to.y()),
                                                uint32_t(layout_.width()), uint32_t(layout_.height()));
        send(settleMs);
    }
    // Moves there in steps, as a hand does.
    void glide(QPoint to, int steps = 12)
    {
        const QPoint from = at_;
        for (int i = 1; i <= steps; ++i) moveTo(from + (to - from) * i / steps);
    }
    void press(int settleMs = 30) { button(WL_POINTER_BUTTON_STATE_PRESSED, settleMs); }
    void release(int settleMs = 30) { button(WL_POINTER_BUTTON_STATE_RELEASED, settleMs); }

private:
    void button(uint32_t state, int settleMs)
    {
        zwlr_virtual_pointer_v1_button(pointer_, tick(), BTN_LEFT, state);
        send(settleMs);
    }
    void send(int settleMs)
    {
        zwlr_virtual_pointer_v1_frame(pointer_);
        wl_display_roundtrip(display_);
        if (settleMs > 0) QTest::qWait(settleMs);
    }
    uint32_t tick() { return time_ += 16; }

    QSize layout_;
    QPoint at_;
    uint32_t time_ = 1000;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

} // namespace kestrove::testing
