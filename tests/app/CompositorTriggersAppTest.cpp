// The app itself under a headless KWin: its dial keys' script is in KWin while it runs and gone
// once it quits; under X11 it takes no bus name for the compositor's keys.

#include "platform/wayland/DialTriggerService.h"
#include "platform/wayland/KWinScript.h"

#include "support/AppHome.h"
#include "support/KWinServer.h"
#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrove;
using kestrove::testing::kwinHasOurScript;
using kestrove::testing::KWinServer;
using kestrove::testing::PrivateBus;

namespace {

// Tells that somebody on this bus owns the name, not who; the bus is private to the test, so the
// desktop's own running app can't make it true.
bool nameOwned(QDBusConnection bus)
{
    return bus.interface()->isServiceRegistered(QString::fromLatin1(platform::kTriggerBusName)).value();
}

// The app on the test's bus, with a home of its own and no display of the user's.
QProcessEnvironment appOn(const QTemporaryDir& home, const PrivateBus& bus, const QString& runtime)
{
    // Starts from the shared test environment and takes out what ties the app to the desktop
    // running the test. The offscreen platform lets Qt start with no display. Each test then puts
    // back the session variables it needs, so the kind of session is set by the test alone.
    QProcessEnvironment env = kestrove::testing::appEnvironment(home, QString());
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    for (const char* name :
         {"XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP", "SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE", "KDE_FULL_SESSION"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// The ASSERT here ends this helper, not the test that called it: after a timeout the exit checks
// are skipped and the caller still runs its remaining lines.
void quit(QProcess& app)
{
    app.terminate(); // SIGTERM, as a log-out sends it
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
}

} // namespace

TEST(KestroveUnderKWin, ItsDialKeysAreInKWinWhileItRunsAndGoneOnceItQuits)
{
    PrivateBus bus;
    REQUIRE_RUNNING(bus);
    KWinServer kwin(bus);
    REQUIRE_RUNNING(kwin);
    QDBusConnection ours = bus.connect();

    QTemporaryDir home;
    QProcessEnvironment env = appOn(home, bus, kwin.runtimeFolder());
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), kwin.socketName());
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(KESTROVE_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    // The wait also ends when the app dies, so a crash at start fails at once instead of after 30
    // seconds. The ASSERT after it tells the two endings apart.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (nameOwned(ours) && kwinHasOurScript(ours)) || app.state() != QProcess::Running; }, 30000))
        << app.readAllStandardError().toStdString();
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    const QString scriptFile = QDir(kwin.runtimeFolder()).filePath(QStringLiteral("kestrove-dial-keys.js"));
    EXPECT_TRUE(QFile::exists(scriptFile));
    // Masks out the owner's bits and expects nothing left: neither the group nor others may read
    // or write the script.
    EXPECT_EQ(QFile::permissions(scriptFile) &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    quit(app);
    // Checked without waiting: script, file and name must be gone by the time the process has
    // ended.
    EXPECT_FALSE(kwinHasOurScript(ours));
    EXPECT_FALSE(QFile::exists(scriptFile));
    EXPECT_FALSE(nameOwned(ours));
}

TEST(KestroveUnderX11, TakesNoBusNameForACompositorsKeys)
{
    PrivateBus bus;
    REQUIRE_RUNNING(bus);
    QDBusConnection ours = bus.connect();
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcessEnvironment env = appOn(home, bus, runtime.path());
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(QStringLiteral(KESTROVE_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(5000));
    // Running once it listens for later starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return QFile::exists(runtime.filePath(QStringLiteral("kestrove.socket"))) ||
                   app.state() != QProcess::Running;
        },
        30000));
    ASSERT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    // A name that isn't taken gives no event to wait for, so the app gets one more second in which
    // a late claim would show.
    QTest::qWait(1000);
    EXPECT_FALSE(nameOwned(ours));
    quit(app);
}
