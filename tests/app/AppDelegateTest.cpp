/*
 * Checks the shell from the outside: the delegate with its tray menu, welcome and settings
 * windows, the single-instance socket, the worker threads and the modifier bits, and finally the
 * built program as a child process. Tests that start the app first create a PrivateHome, which
 * redirects the process environment, so settings and sockets land in a temporary folder. Answers
 * arrive through the event loop, so the tests wait with qWaitFor or qWait before they look at a
 * result.
 */
#include "app/AppDelegate.h"
#include "app/DesktopServices.h"
#include "app/SingleInstance.h"
#include "clipboard/ClipStore.h"
#include "core/Settings.h"
#include "platform/files/Defaults.h"
#include "settings/SavingPane.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsView.h"
#include "settings/WelcomeView.h"

#include <QAction>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// Points every XDG folder of this process into a fresh temporary folder.
struct PrivateHome {
    // Changes the environment of the whole test process and doesn't put it back, so it has to be
    // created before anything that reads these folders.
    PrivateHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = root.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            // Owner-only access is what the XDG rules demand of the runtime folder; the other
            // folders simply get the same.
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv(name, path.toUtf8());
        }
        // The app started here must not hand its dial keys to the desktop the tests run on.
        for (const char* name : {"XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "WAYLAND_DISPLAY", "SWAYSOCK",
                                 "HYPRLAND_INSTANCE_SIGNATURE", "KDE_FULL_SESSION"})
            qunsetenv(name);
    }
    QProcessEnvironment environment() const
    {
        // Already contains the redirected folders, since the constructor changed this process's
        // own environment. The offscreen platform lets the child run without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Deletes the folder when it goes out of scope, so a PrivateHome must be declared before the
    // app that uses it and thereby outlive it.
    QTemporaryDir root;
};

TEST(AppDelegate, LaunchesWithItsTrayMenuTimersAndSettings)
{
    PrivateHome home;
    // Has to exist before start(), because the test expects start() to clear it away.
    const QString oldInbox = QString::fromUtf8(qgetenv("XDG_CACHE_HOME")) + "/kestrove/tmp/kestrove-inbox/1";
    ASSERT_TRUE(QDir().mkpath(oldInbox));

    AppDelegate delegate;
    delegate.start();
    ASSERT_NE(delegate.status(), nullptr);
    EXPECT_FALSE(delegate.status()->icon().isNull());
    EXPECT_EQ(delegate.status()->contextMenu(), &delegate.statusMenu());
    EXPECT_EQ(delegate.statusMenu().actions().size(), 6) << "the quiet menu of a first run";
    EXPECT_FALSE(QDir(oldInbox).exists()) << "the inbox of an earlier run is cleared";

    // A first start shows what the app does, once: the flag is set as it shows, and "How it
    // works" brings the same window back.
    ASSERT_NE(delegate.welcomeWindow(), nullptr);
    EXPECT_TRUE(delegate.welcomeWindow()->isVisible());
    EXPECT_TRUE(platform::standardDefaults().value(QStringLiteral("welcomed")).toBool());
    // Kept to compare addresses later: the same window must come back, not a new one that looks
    // alike.
    QWidget* welcome = delegate.welcomeWindow();
    welcome->close();
    // The entry is found by its visible text, so renaming it in the menu would leave nothing
    // triggered and fail the checks that follow.
    for (QAction* action : delegate.statusMenu().actions())
        if (action->text() == QStringLiteral("How it works")) action->trigger();
    EXPECT_EQ(delegate.welcomeWindow(), welcome);
    EXPECT_TRUE(welcome->isVisible());
    welcome->close();

    // Settings changes reach the shell: the icon hides and the gesture keys follow.
    Prefs prefs = Settings::shared().prefs();
    prefs.menuBar = false;
    prefs.fileKey = FileKey::shift;
    Settings::shared().setPrefs(prefs);
    EXPECT_FALSE(delegate.status()->isVisible());
    EXPECT_EQ(delegate.dispatch().dial().engine().fileKey, modifierMask(FileKey::shift));
    // "How it works" shows the keys as they are now, not as they were at the first start.
    for (QAction* action : delegate.statusMenu().actions())
        if (action->text() == QStringLiteral("How it works")) action->trigger();
    const auto* shown = welcome->findChild<WelcomeView*>();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->fileKeySign(), QStringLiteral("Shift"));
    // Exactly one view: refreshing the keys must not leave the old view behind next to the new
    // one.
    EXPECT_EQ(welcome->findChildren<WelcomeView*>().size(), 1);
    welcome->close();

    // The tray's Settings… opens the settings window; a second start brings the same one back,
    // also with the icon hidden.
    EXPECT_EQ(delegate.settingsWindow(), nullptr);
    for (QAction* action : delegate.statusMenu().actions())
        if (action->text() == QStringLiteral("Settings…")) action->trigger();
    ASSERT_NE(delegate.settingsWindow(), nullptr);
    EXPECT_TRUE(delegate.settingsWindow()->isVisible());
    SettingsView* window = delegate.settingsWindow();
    window->close();
    // Called directly, in place of the signal that a real second process would cause.
    delegate.startedAgain();
    EXPECT_EQ(delegate.settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(delegate.statusMenu().isVisible());
    // Its Saving tab switches the app's own clipboard history.
    window->setTab(SettingsTab::saving);
    auto* saving = qobject_cast<SavingPane*>(window->pane());
    ASSERT_NE(saving, nullptr);
    ASSERT_NE(saving->clipboardSwitch(), nullptr);
    // Compared with the state before the click, so the check holds whether the history starts on
    // or off.
    const bool wasOn = delegate.clipStore().isOn();
    saving->clipboardSwitch()->click();
    EXPECT_EQ(delegate.clipStore().isOn(), !wasOn);
    EXPECT_EQ(saving->clipsRow()->titleText(), QStringLiteral("%1 saved").arg(delegate.clipStore().clips().size()));

    // The menu follows the shell's state.
    JobResult moved;
    // Only a report of two finished moves; the test creates no such files. The two entries are
    // where the "2 files" in the undo text comes from.
    moved.moves = {{"/a/x", "/b/x"}, {"/a/y", "/b/y"}};
    delegate.dispatch().jobs().jobFinished(moved, {Action::Kind::moveTo});
    const QList<QAction*> actions = delegate.statusMenu().actions();
    // The six entries of the first run plus the undo entry. It is an ASSERT because the next line
    // indexes into the list.
    ASSERT_EQ(actions.size(), 7);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Undo moving 2 files"));

    delegate.stop();
}

TEST(SingleInstance, ASecondStartTellsTheFirstAndBacksOff)
{
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.claim());
    int startedAgain = 0;
    QObject::connect(&first, &SingleInstance::startedAgain, &first, [&] { ++startedAgain; });

    SingleInstance second(folder.path());
    // The second claim fails because the first holds the folder, and the attempt itself is what
    // makes the first emit startedAgain.
    EXPECT_FALSE(second.claim());
    (void)QTest::qWaitFor([&] { return startedAgain == 1; }, 5000);
    ASSERT_EQ(startedAgain, 1);

    // Someone else's stray bytes do nothing.
    QLocalSocket stranger;
    stranger.connectToServer(first.socketPath());
    ASSERT_TRUE(stranger.waitForConnected(1000));
    stranger.write("show-everything\n");
    stranger.waitForBytesWritten(1000);
    // That nothing happens can only be shown by waiting: the pause gives the first instance time
    // to read the bytes, and the count must still be 1.
    QTest::qWait(100);
    EXPECT_EQ(startedAgain, 1);
}

TEST(SingleInstance, ASocketLeftByACrashedRunIsTakenOver)
{
    QTemporaryDir folder;
    {
        // A plain file at the socket's path plays the leftover: it exists, but nobody answers
        // behind it. The block closes it before the claim.
        QFile leftover(folder.filePath("kestrove.socket"));
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(folder.path());
    EXPECT_TRUE(instance.claim());
    // Shows that the takeover left a working instance behind, one that turns the next start away.
    SingleInstance again(folder.path());
    EXPECT_FALSE(again.claim());
}

TEST(ShellThreads, WorkRunsOnAWorkerAndItsAnswerOnTheMainThread)
{
    // Held by a pointer so that it can be destroyed in the middle of the test.
    auto context = std::make_unique<QObject>();
    auto threads = makeShellThreads(context.get());
    QThread* worker = nullptr;
    QThread* answered = nullptr;
    QThread* posted = nullptr;
    // The outer function runs on the worker and the one it returns on the main thread; `post`
    // sends something to the main thread while the work is still going on.
    threads->background([&](const ShellThreads::MainPoster& post) -> std::function<void()> {
        worker = QThread::currentThread();
        post([&] { posted = QThread::currentThread(); });
        return [&] { answered = QThread::currentThread(); };
    });
    (void)QTest::qWaitFor([&] { return answered != nullptr; }, 5000);
    ASSERT_TRUE(answered != nullptr);
    EXPECT_NE(worker, QThread::currentThread());
    // Has no wait of its own: it relies on the posted call being delivered before the final
    // answer.
    EXPECT_EQ(posted, QThread::currentThread());
    EXPECT_EQ(answered, QThread::currentThread());

    // Once the context is gone, a late answer is dropped.
    bool late = false;
    threads->background([&](const ShellThreads::MainPoster&) -> std::function<void()> {
        // Keeps the worker busy until the context has been destroyed below. The 200 ms wait then
        // outlasts these 50 ms, so a wrongly delivered answer would have arrived.
        QThread::msleep(50);
        return [&] { late = true; };
    });
    context.reset();
    QTest::qWait(200);
    EXPECT_FALSE(late);
}

TEST(DesktopServices, QtModifiersAsStoredBits)
{
    EXPECT_EQ(modifierFlags(Qt::AltModifier | Qt::MetaModifier), modifierMask(QuickKeys::optionCommand));
    EXPECT_EQ(modifierFlags(Qt::ControlModifier | Qt::AltModifier), modifierMask(QuickKeys::controlOption));
    // The keypad flag has no stored bit, so it must vanish without changing the result.
    EXPECT_EQ(modifierFlags(Qt::ShiftModifier | Qt::KeypadModifier), modifierMask(FileKey::shift));
    EXPECT_EQ(modifierFlags(Qt::NoModifier), 0u);
}

TEST(Kestrove, TheAppStartsStaysSingleAndQuitsCleanly)
{
    PrivateHome home;
    QProcess app;
    app.setProcessEnvironment(home.environment());
    app.start(QStringLiteral(KESTROVE_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    // Running once it listens for later starts.
    const QString socket = QString::fromUtf8(qgetenv("XDG_RUNTIME_DIR")) + "/kestrove.socket";
    (void)QTest::qWaitFor([&] { return QFile::exists(socket) || app.state() != QProcess::Running; }, 30000);
    ASSERT_TRUE(QFile::exists(socket) || app.state() != QProcess::Running);
    // Separate from the check above, so that an early exit is reported with what the app wrote to
    // its error output.
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();

    QProcess second;
    // The same environment means the same runtime folder, which is how the second start finds the
    // first one's socket.
    second.setProcessEnvironment(home.environment());
    second.start(QStringLiteral(KESTROVE_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(30000)) << "a second start ends at once";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(app.state(), QProcess::Running);

    app.terminate(); // SIGTERM, as a log-out sends it
    ASSERT_TRUE(app.waitForFinished(30000));
    // An app killed by the signal itself would report CrashExit; a normal exit with code 0 shows
    // that it handled SIGTERM and shut down by itself.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

} // namespace
