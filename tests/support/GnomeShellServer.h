#pragma once

// A headless GNOME Shell of its own for a test: `gnome-shell --headless --wayland --no-x11
// --virtual-monitor` with a runtime folder and home of its own, the given session bus, and a
// private system bus on which a mocked logind (python3-dbusmock) stands in for the machine's,
// so that nothing of the user's session or the machine's login manager is touched. Settings
// are kept in a key file in its home (GSETTINGS_BACKEND=keyfile): no settings service is
// needed, and the extensions to run are enabled before the shell starts.
//
// The tests' unlock extension is always installed and enabled: it lets the test read the
// shell's state (Eval) and take its pictures (Screenshot). Input is played through mutter's
// remote-desktop interface, one session for as long as the shell runs.
//
// A shell that does not start is a failed test under CI: REQUIRE_RUNNING.

#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace kestrove::testing {

// A window as the shell sees it.
struct ShellWindow {
    QString title;
    QString wmClass;
    QRect frame;
    bool above = false;
    bool focused = false;
    // Shown on screen: mutter has placed it (a window moved before that is placed anew).
    bool shown = false;
};

class GnomeShellServer {
public:
    static constexpr int kWidth = 1280;
    static constexpr int kHeight = 800;
    static constexpr int kLeftButton = 272; // evdev BTN_LEFT
    static constexpr int kEscape = 1;       // evdev KEY_ESC
    static constexpr const char* kUnlockUuid = "gnome-test-unlock@kestrove.test";

    // Installs the unlock extension and the extension folders given (each named for its uuid),
    // then starts the shell on `bus`; unavailable() says why when it isn't up.
    explicit GnomeShellServer(PrivateBus& bus, const QStringList& extensions = {}) : bus_(bus)
    {
        reason_ = prepare();
        if (!reason_.isEmpty()) return;
        for (const QString& folder :
             QStringList{QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/helpers/") + QString::fromLatin1(kUnlockUuid)} +
                 extensions)
            if (!installExtension(folder)) {
                reason_ = QStringLiteral("the extension in %1 couldn't be installed").arg(folder);
                return;
            }
        start();
    }

    ~GnomeShellServer()
    {
        stop();
        endProcess(logind_);
        endProcess(systemBus_);
    }

    GnomeShellServer(const GnomeShellServer&) = delete;
    GnomeShellServer& operator=(const GnomeShellServer&) = delete;

    // Empty when the shell runs and takes input; else why not.
    const QString& unavailable() const { return reason_; }
    QString runtimeFolder() const { return folder_.filePath(QStringLiteral("run")); }
    QString home() const { return folder_.filePath(QStringLiteral("home")); }
    QString socketName() const { return QStringLiteral("wayland-kestrove-gnome"); }
    QString extensionsFolder() const { return home() + QStringLiteral("/.local/share/gnome-shell/extensions"); }
    // What the shell has printed so far, over all its starts.
    QString output()
    {
        if (shell_) output_ += QString::fromLocal8Bit(shell_->readAll());
        return output_;
    }

    // The environment of a client of this shell: its socket, its buses, its runtime folder.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = shellEnvironment();
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), socketName());
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        env.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        return env;
    }

    // Copies an extension folder (metadata.json and the rest, named for its uuid) into the
    // home's extensions, enabled when `enabled`. The shell finds extensions when it starts: one
    // installed while it runs is there from the next start() on.
    bool installExtension(const QString& source, bool enabled = true)
    {
        QList<std::pair<QString, QByteArray>> files;
        for (const QFileInfo& file : QDir(source).entryInfoList(QDir::Files)) {
            QFile in(file.filePath());
            if (!in.open(QIODevice::ReadOnly)) return false;
            files << std::pair(file.fileName(), in.readAll());
        }
        return installExtension(QFileInfo(source).fileName(), files, enabled);
    }
    // The same with the extension's files given by name and content (a metadata.json of another
    // version, say).
    bool installExtension(const QString& uuid, const QList<std::pair<QString, QByteArray>>& files, bool enabled = true)
    {
        const QString target = extensionsFolder() + u'/' + uuid;
        if (files.isEmpty() || !QDir(target).removeRecursively() || !QDir().mkpath(target)) return false;
        for (const auto& [name, content] : files) {
            QFile out(target + u'/' + name);
            if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size()) return false;
        }
        enabled_.removeAll(uuid);
        if (enabled) enabled_ << uuid;
        return writeSettings();
    }

    // Asks the running shell to enable or disable an installed extension; whether it now is.
    bool enableExtension(const QString& uuid) { return switchExtension(uuid, true); }
    bool disableExtension(const QString& uuid) { return switchExtension(uuid, false); }
    // The shell's state of an extension (1 enabled, 2 disabled, 3 failed, 6 out of date...);
    // nullopt when the shell doesn't know it.
    std::optional<int> extensionState(const QString& uuid)
    {
        QDBusMessage m = extensionsCall(QStringLiteral("GetExtensionInfo"));
        m << uuid;
        const std::optional<QDBusMessage> reply = call(m);
        if (!reply || reply->arguments().isEmpty()) return std::nullopt;
        const QVariantMap info = qdbus_cast<QVariantMap>(reply->arguments().at(0));
        if (!info.contains(QStringLiteral("state"))) return std::nullopt;
        return int(info.value(QStringLiteral("state")).toDouble());
    }

    // Starts the shell (again) on the same buses and home, and waits until it is up with the
    // overview gone and input playing; unavailable() says why not.
    bool start()
    {
        stop();
        if (systemAddress_.isEmpty()) return false;
        reason_.clear();
        shell_ = std::make_unique<QProcess>();
        shell_->setProcessEnvironment(shellEnvironment());
        shell_->setProgram(QStringLiteral("gnome-shell"));
        shell_->setArguments({QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                              QStringLiteral("--virtual-monitor"), QStringLiteral("%1x%2").arg(kWidth).arg(kHeight),
                              QStringLiteral("--wayland-display"), socketName()});
        shell_->setProcessChannelMode(QProcess::MergedChannels);
        // A group of its own, so that whatever it starts ends with it.
        shell_->setChildProcessModifier([] {
            ::setpgid(0, 0);
            endsWithTheTest();
        });
        shell_->start();
        if (!shell_->waitForStarted(5000)) return fail(QStringLiteral("gnome-shell did not start"));
        // Up once its socket takes clients, its interface answers on the bus and the unlock
        // extension has let Eval in.
        const bool up = QTest::qWaitFor(
            [&] {
                return shell_->state() == QProcess::Running &&
                       QFile::exists(QDir(runtimeFolder()).filePath(socketName())) && session_.interface() &&
                       session_.interface()->isServiceRegistered(QStringLiteral("org.gnome.Shell")).value() &&
                       eval(QStringLiteral("global.context.unsafe_mode && !Main.layoutManager._startingUp")) ==
                           QStringLiteral("true");
            },
            20000);
        if (!up) return fail(QStringLiteral("gnome-shell did not come up within 20 s"));
        if (const QString why = startInput(); !why.isEmpty()) return fail(why);
        // It starts in the overview; Escape leaves it, pressed again while an animation ate it.
        const bool left = QTest::qWaitFor(
            [&] {
                if (eval(QStringLiteral("Main.overview.visible || Main.overview.animationInProgress")) ==
                    QStringLiteral("false"))
                    return true;
                key(kEscape, true);
                key(kEscape, false);
                return QTest::qWaitFor(
                    [&] { return eval(QStringLiteral("Main.overview.visible")) == QStringLiteral("false"); }, 2000);
            },
            20000);
        if (!left) return fail(QStringLiteral("gnome-shell's overview did not close on Escape"));
        // Its start-up notices (a session as root, say) would show over the top of every picture.
        const bool quiet = QTest::qWaitFor(
            [&] {
                return eval(QStringLiteral("Main.messageTray.getSources().forEach(s => s.destroy()); "
                                           "Main.messageTray.queueCount === 0 && "
                                           "(Main.messageTray._notificationState ?? 0) === 0")) ==
                       QStringLiteral("true");
            },
            10000);
        if (!quiet) return fail(QStringLiteral("gnome-shell's start-up notices did not go"));
        return true;
    }

    // Ends the shell and all it started; the buses and the home stay for start().
    void stop()
    {
        input_.clear();
        if (!shell_) return;
        const qint64 group = shell_->processId();
        output();
        endProcess(*shell_);
        if (group > 0) ::kill(pid_t(-group), SIGKILL);
        output_ += QString::fromLocal8Bit(shell_->readAll());
        shell_.reset();
        // A restarted shell binds the socket anew.
        QFile::remove(QDir(runtimeFolder()).filePath(socketName()));
        QFile::remove(QDir(runtimeFolder()).filePath(socketName() + QStringLiteral(".lock")));
    }

    // The result of `js` in the shell's own interpreter, as JSON; nullopt when it threw or the
    // shell doesn't answer.
    std::optional<QString> eval(const QString& js)
    {
        if (!shell_) return std::nullopt;
        QDBusMessage m =
            QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                           QStringLiteral("org.gnome.Shell"), QStringLiteral("Eval"));
        m << js;
        const std::optional<QDBusMessage> reply = call(m);
        if (!reply || reply->arguments().size() != 2 || !reply->arguments().at(0).toBool()) return std::nullopt;
        return reply->arguments().at(1).toString();
    }

    // Where the pointer is.
    std::optional<QPoint> pointer()
    {
        const QJsonArray state = evalJson(QStringLiteral("global.get_pointer()")).toArray();
        if (state.size() != 3) return std::nullopt;
        return QPoint(state.at(0).toInt(), state.at(1).toInt());
    }
    // The buttons and modifiers held (Clutter's mask: Alt 0x8, button 1 0x100).
    std::optional<int> pointerMask()
    {
        const QJsonArray state = evalJson(QStringLiteral("global.get_pointer()")).toArray();
        if (state.size() != 3) return std::nullopt;
        return state.at(2).toInt();
    }

    // Puts the pointer at `at` at once, as the shell itself would (no motion on the way).
    bool warpPointer(QPoint at)
    {
        if (!eval(QStringLiteral("imports.gi.Clutter.get_default_backend().get_default_seat().warp_pointer(%1, %2)")
                      .arg(at.x())
                      .arg(at.y())))
            return false;
        return QTest::qWaitFor([&] { return pointer() == at; }, 5000);
    }

    // The first window whose wm class or title is `name`.
    std::optional<ShellWindow> window(const QString& name)
    {
        const QJsonObject found =
            evalJson(
                QStringLiteral("(() => { const n = %1; const a = global.get_window_actors().find(a => "
                               "a.meta_window.get_wm_class() === n || a.meta_window.get_title() === n); if (!a) "
                               "return null; const w = a.meta_window; const r = w.get_frame_rect(); return {title: "
                               "w.get_title(), wmClass: w.get_wm_class(), x: r.x, y: r.y, width: r.width, height: "
                               "r.height, above: w.is_above(), focused: w.has_focus(), shown: a.visible}; })()")
                    .arg(jsString(name)))
                .toObject();
        if (found.isEmpty()) return std::nullopt;
        return ShellWindow{found.value(QStringLiteral("title")).toString(),
                           found.value(QStringLiteral("wmClass")).toString(),
                           QRect(found.value(QStringLiteral("x")).toInt(), found.value(QStringLiteral("y")).toInt(),
                                 found.value(QStringLiteral("width")).toInt(),
                                 found.value(QStringLiteral("height")).toInt()),
                           found.value(QStringLiteral("above")).toBool(),
                           found.value(QStringLiteral("focused")).toBool(),
                           found.value(QStringLiteral("shown")).toBool()};
    }
    std::optional<QRect> windowFrame(const QString& name)
    {
        const std::optional<ShellWindow> found = window(name);
        return found ? std::optional(found->frame) : std::nullopt;
    }
    // Waits until the shell shows a window whose wm class or title is `name`; nullopt when it
    // doesn't within `ms`.
    std::optional<ShellWindow> waitForWindow(const QString& name, int ms = 15000)
    {
        std::optional<ShellWindow> found;
        if (!QTest::qWaitFor([&] { return (found = window(name)) && found->shown; }, ms)) return std::nullopt;
        return found;
    }

    // A picture of what the shell shows, in the build folder's screenshots/ as "<name>.png";
    // its path, or empty when the shell took none.
    QString screenshot(const QString& name)
    {
        const QString folder = QStringLiteral(KESTROVE_BINARY_DIR "/screenshots");
        QDir().mkpath(folder);
        // Taken into the shell's own folder first, so that a picture half written or one of
        // another run is never taken for this one.
        const QString taken = folder_.filePath(QStringLiteral("screenshot.png"));
        QFile::remove(taken);
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("/org/gnome/Shell/Screenshot"),
            QStringLiteral("org.gnome.Shell.Screenshot"), QStringLiteral("Screenshot"));
        m << true << false << taken;
        const std::optional<QDBusMessage> reply = call(m, 15000);
        if (!reply || reply->arguments().value(0).toBool() == false || !QFile::exists(taken)) return {};
        const QString path = folder + u'/' + name + QStringLiteral(".png");
        QFile::remove(path);
        return QFile::rename(taken, path) ? path : QString();
    }

    // Input through the remote-desktop session: relative motion, the pointer taken to a place
    // by relative motion (so that a drag under way follows it), buttons and keys by evdev code.
    bool move(double dx, double dy) { return inputCall(QStringLiteral("NotifyPointerMotionRelative"), {dx, dy}); }
    bool moveTo(QPoint to)
    {
        for (int step = 0; step < 20; ++step) {
            const std::optional<QPoint> at = pointer();
            if (!at) return false;
            if (*at == to) return true;
            if (!move(to.x() - at->x(), to.y() - at->y())) return false;
            (void)QTest::qWaitFor([&] { return pointer() != at; }, 2000);
        }
        return pointer() == to;
    }
    // Buttons wait until the shell holds (or no longer holds) them.
    bool press(int button = kLeftButton) { return pressButton(button, true); }
    bool release(int button = kLeftButton) { return pressButton(button, false); }
    bool key(int evdevCode, bool down)
    {
        return inputCall(QStringLiteral("NotifyKeyboardKeycode"), {uint(evdevCode), down}) && eval(QStringLiteral("0"));
    }

private:
    PrivateBus& bus_;
    QTemporaryDir folder_;
    QProcess systemBus_;
    QProcess logind_;
    std::unique_ptr<QProcess> shell_;
    QDBusConnection session_{QString()};
    QString systemAddress_;
    QString input_;
    QStringList enabled_;
    QString reason_;
    QString output_;

    // In a child before it runs its program: a test killed on its timeout leaves nothing behind.
    static void endsWithTheTest() { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }

    bool fail(const QString& why)
    {
        reason_ = why + QStringLiteral(": ") + output().right(2000);
        return false;
    }

    // The folders, the system bus and the mocked logind; empty when they are there, else why not.
    QString prepare()
    {
        if (!bus_.unavailable().isEmpty()) return bus_.unavailable();
        if (QStandardPaths::findExecutable(QStringLiteral("gnome-shell")).isEmpty())
            return QStringLiteral("gnome-shell is not installed");
        if (!QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/dbusmock/__init__.py")))
            return QStringLiteral("python3-dbusmock is not installed");
        if (!folder_.isValid() || !QDir(folder_.path()).mkpath(QStringLiteral("run")) ||
            !QDir().mkpath(extensionsFolder()) || !QDir().mkpath(home() + QStringLiteral("/.config/glib-2.0/settings")))
            return QStringLiteral("the shell's folders couldn't be made");
        QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString socket = folder_.filePath(QStringLiteral("system_bus_socket"));
        QFile config(folder_.filePath(QStringLiteral("system.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("the system bus configuration couldn't be written");
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(socket)
                .toUtf8());
        config.close();
        systemBus_.setProgram(QStringLiteral("dbus-daemon"));
        systemBus_.setArguments({QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")});
        systemBus_.setStandardErrorFile(QProcess::nullDevice());
        systemBus_.setChildProcessModifier(endsWithTheTest);
        systemBus_.start();
        if (!systemBus_.waitForStarted(5000)) return QStringLiteral("the system bus did not start");
        if (!QTest::qWaitFor([&] { return systemBus_.canReadLine() || systemBus_.state() != QProcess::Running; },
                             10000))
            return QStringLiteral("the system bus gave no address within 10 s");
        systemAddress_ = QString::fromUtf8(systemBus_.readLine()).trimmed();
        if (systemAddress_.isEmpty()) return QStringLiteral("the system bus gave no address");

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemAddress_);
        logind_.setProcessEnvironment(env);
        logind_.setProcessChannelMode(QProcess::MergedChannels);
        logind_.setChildProcessModifier(endsWithTheTest);
        // Debian's own Python: python3-dbusmock is installed for it.
        logind_.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                       QStringLiteral("--template"), QStringLiteral("logind")});
        if (!logind_.waitForStarted(5000)) return QStringLiteral("the mocked logind did not start");
        QDBusConnection system = QDBusConnection::connectToBus(
            systemAddress_, QStringLiteral("kestrove-system-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        const bool mocked = QTest::qWaitFor(
            [&] {
                return logind_.state() != QProcess::Running ||
                       (system.interface() &&
                        system.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value());
            },
            15000);
        const bool running = logind_.state() == QProcess::Running;
        QDBusConnection::disconnectFromBus(system.name());
        if (!mocked || !running)
            return QStringLiteral("the mocked logind did not come up: ") + QString::fromLocal8Bit(logind_.readAll());
        session_ = bus_.connect();
        return {};
    }

    QProcessEnvironment shellEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "GDK_BACKEND",
                                 "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_ID", "XDG_SEAT"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home() + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemAddress_);
        env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
        return env;
    }

    // The shell's settings: the extensions to enable, and no welcome tour over the desktop.
    bool writeSettings() const
    {
        QStringList quoted;
        for (const QString& uuid : enabled_) quoted << u'\'' + uuid + u'\'';
        QFile file(home() + QStringLiteral("/.config/glib-2.0/settings/keyfile"));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(QStringLiteral("[org/gnome/shell]\nenabled-extensions=[%1]\ndisable-user-extensions=false\n"
                                  "welcome-dialog-last-shown-version='999'\n")
                       .arg(quoted.join(u','))
                       .toUtf8());
        return file.error() == QFile::NoError;
    }

    static QDBusMessage extensionsCall(const QString& method)
    {
        return QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                              QStringLiteral("org.gnome.Shell.Extensions"), method);
    }

    static QString jsString(const QString& text)
    {
        const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(array.mid(1, array.size() - 2));
    }

    QJsonValue evalJson(const QString& js)
    {
        const std::optional<QString> result = eval(js);
        if (!result || result->isEmpty()) return {};
        return QJsonDocument::fromJson(QStringLiteral("[%1]").arg(*result).toUtf8()).array().at(0);
    }

    // A call on the session bus, the test's event loop running meanwhile.
    std::optional<QDBusMessage> call(const QDBusMessage& message, int ms = 10000)
    {
        if (!session_.isConnected()) return std::nullopt;
        QDBusPendingCall pending = session_.asyncCall(message, ms);
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, ms + 1000) || pending.isError()) return std::nullopt;
        return pending.reply();
    }

    QString startInput()
    {
        const std::optional<QDBusMessage> created = call(QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
            QStringLiteral("org.gnome.Mutter.RemoteDesktop"), QStringLiteral("CreateSession")));
        if (!created || created->arguments().isEmpty())
            return QStringLiteral("mutter's remote-desktop session couldn't be made");
        input_ = created->arguments().at(0).value<QDBusObjectPath>().path();
        if (input_.isEmpty() || !inputCall(QStringLiteral("Start"), {}))
            return QStringLiteral("mutter's remote-desktop session did not start");
        return {};
    }

    bool inputCall(const QString& method, const QVariantList& arguments)
    {
        if (input_.isEmpty()) return false;
        QDBusMessage m =
            QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Mutter.RemoteDesktop"), input_,
                                           QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session"), method);
        m.setArguments(arguments);
        const std::optional<QDBusMessage> reply = call(m);
        return reply && reply->type() == QDBusMessage::ReplyMessage;
    }

    bool pressButton(int button, bool down)
    {
        if (!inputCall(QStringLiteral("NotifyPointerButton"), {button, down})) return false;
        // Clutter's masks: button 1 (left) 0x100, 2 (middle) 0x200, 3 (right) 0x400.
        const int mask = button == kLeftButton ? 0x100 : button == kLeftButton + 1 ? 0x400 : 0x200;
        return QTest::qWaitFor(
            [&] {
                const std::optional<int> held = pointerMask();
                return held && bool(*held & mask) == down;
            },
            5000);
    }

    bool switchExtension(const QString& uuid, bool on)
    {
        QDBusMessage m = extensionsCall(on ? QStringLiteral("EnableExtension") : QStringLiteral("DisableExtension"));
        m << uuid;
        if (!call(m)) return false;
        // Asked of the extensions' own interface, which answers without the unlock extension.
        return QTest::qWaitFor([&] { return extensionState(uuid) == (on ? 1 : 2); }, 5000);
    }
};

// One of the tests' GTK helper programs (tests/helpers/gtk_*.py) as a client of a shell, natively
// on its Wayland socket; it is ended with the object. What it says is kept, its complaints among
// it, for a failed test to show.
class GtkHelper {
public:
    GtkHelper(const GnomeShellServer& shell, const QString& script, const QStringList& arguments)
    {
        process_.setProcessEnvironment(shell.environment());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // Debian's own Python: python3-gi is installed for it, not for another one on the PATH.
        process_.start(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-u"), QStringLiteral(QT_TESTCASE_SOURCEDIR "/tests/helpers/") + script} +
                arguments);
    }
    ~GtkHelper() { endProcess(process_); }
    GtkHelper(const GtkHelper&) = delete;
    GtkHelper& operator=(const GtkHelper&) = delete;

    // The first line it said that starts with `word` ("dropped file:///..."), waited for.
    std::optional<QByteArray> saidBy(const QByteArray& word, int ms = 10000)
    {
        std::optional<QByteArray> found;
        (void)QTest::qWaitFor(
            [&] {
                said_ += process_.readAll();
                for (const QByteArray& line : said_.split('\n'))
                    if (line == word || line.startsWith(word + ' ')) {
                        found = line;
                        return true;
                    }
                return process_.state() == QProcess::NotRunning;
            },
            ms);
        return found;
    }
    const QByteArray& said() const { return said_; }

private:
    QProcess process_;
    QByteArray said_;
};

} // namespace kestrove::testing
