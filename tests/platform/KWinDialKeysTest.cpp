/*
 * Runs the dial-key script inside a headless KWin on a private bus and checks what reaches a
 * DialTriggerService on that same bus. Keys and pointer moves go in through KWinServer, KWin runs
 * the shortcut's function, and its D-Bus call comes back as a triggered signal collected in a
 * vector. The service must be up before a script is run, because the script's own readiness call
 * is what the test waits for. Waiting is done by running the Qt event loop, so that signals and
 * replies can arrive meanwhile.
 */
#include "platform/wayland/DialTriggerService.h"
#include "platform/wayland/KWinScript.h"

#include "support/KWinServer.h"
#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>
#include <unistd.h>

#include <vector>

using namespace kestrove::platform;
using kestrove::testing::KWinServer;
using kestrove::testing::PrivateBus;

namespace {

// What the loader's done gets, waited for while the loop runs.
std::optional<QString> loadAndWait(DialKeysScript& script, const KWinShortcuts& shortcuts)
{
    // Stays unset until the callback runs, so callers can tell three results apart: nullopt for no
    // answer within 15 s, an empty string for success, and a text for the reason of a failure.
    std::optional<QString> failure;
    script.load(shortcuts, [&](const QString& why) { failure = why; });
    (void)QTest::qWaitFor([&] { return failure.has_value(); }, 15000);
    return failure;
}

// Calls KWin's scripting object without blocking the loop. The 6 s wait outlasts the call's own 5
// s limit, so a silent KWin gives an error reply and not an unfinished call; check the reply's
// type before reading its arguments.
QDBusMessage scripting(QDBusConnection bus, const QString& method, const QVariantList& arguments)
{
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                                    QStringLiteral("org.kde.kwin.Scripting"), method);
    m.setArguments(arguments);
    QDBusPendingCall pending = bus.asyncCall(m, 5000);
    (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 6000);
    return pending.reply();
}

} // namespace

// The app's script in a headless KWin: put in place over a stale one of ours, the chord pressed
// with a button held (as during a drag) reaches the service with the pointer where it is, and
// once taken out nothing of it is left to answer.
TEST(KWinDialKeys, TheChordReachesTheServiceWithThePointerAndNothingStaysAfterwards)
{
    // Declared first so that it is destroyed last, after KWin and the service that talk over it.
    PrivateBus bus;
    REQUIRE_RUNNING(bus);
    KWinServer kwin(bus);
    REQUIRE_RUNNING(kwin);
    REQUIRE_NO_REASON(kwin.startInput());

    QDBusConnection ours = bus.connect();
    DialTriggerService service;
    ASSERT_TRUE(service.start(ours, uint(::getuid()))) << service.error().toStdString();
    std::vector<DialTrigger> triggers;
    std::vector<int> readies;
    QObject::connect(&service, &DialTriggerService::triggered, [&](const DialTrigger& t) { triggers.push_back(t); });
    QObject::connect(&service, &DialTriggerService::scriptReady, [&](int version) { readies.push_back(version); });

    // An earlier run's script, of another version, with the file chord opening the other dial.
    QTemporaryDir folder;
    const QString stalePath = folder.filePath(QStringLiteral("stale.js"));
    {
        QFile stale(stalePath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // Differs from the real script in all the test can see: it reports version 0, and on Alt+Z
        // it opens the tools dial at 1,1 where the files dial at the pointer is expected.
        stale.write("registerShortcut('kestrove-files-Alt+Z', 'stale', 'Alt+Z', function () {\n"
                    "    callDBus('org.kestrove.Kestrove', '/org/kestrove/Dial', 'org.kestrove.Dial', 'OpenAt', "
                    "'tools', 1, 1);\n"
                    "});\n"
                    "callDBus('org.kestrove.Kestrove', '/org/kestrove/Dial', 'org.kestrove.Dial', 'Ready', 0);\n");
    }
    // Loaded under the app's own script name, so the loader finds that name already taken.
    const QDBusMessage staleId =
        scripting(ours, QStringLiteral("loadScript"), {stalePath, QString::fromLatin1(kKWinScriptName)});
    ASSERT_EQ(staleId.type(), QDBusMessage::ReplyMessage) << staleId.errorMessage().toStdString();
    // Loading does not run the script. Its id names the object that has to be told to, so an id of
    // 3 gives the path /3.
    QDBusMessage run = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"),
                                                      QStringLiteral("/%1").arg(staleId.arguments().value(0).toInt()),
                                                      QStringLiteral("org.kde.kwin.Script"), QStringLiteral("run"));
    ours.asyncCall(run);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readies.empty(); }, 5000)) << kwin.output().toStdString();
    // Forgets the stale script's report, so that the next wait needs a new one.
    readies.clear();

    auto script = kwinDialKeysScript(ours, folder.path());
    const auto failure = loadAndWait(*script, {QStringLiteral("Alt+Z"), QStringLiteral("Alt+Meta+X")});
    ASSERT_TRUE(failure) << "the loader never answered";
    ASSERT_TRUE(failure->isEmpty()) << failure->toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readies.empty(); }, 5000)) << kwin.output().toStdString();
    // Exactly one report, with the current version: the new script ran once and the stale one did
    // not run again.
    EXPECT_EQ(readies, std::vector<int>{kKWinScriptVersion});

    // Presses the keys in the given order and releases them in reverse, so the modifiers are held
    // around the last key: Alt and Z go down, then Z and Alt come up. A failed ASSERT in here
    // leaves the lambda only, not the test.
    const auto chord = [&](std::initializer_list<int> keys) {
        for (int k : keys) ASSERT_TRUE(kwin.send("down " + QByteArray::number(k)));
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k)
            ASSERT_TRUE(kwin.send("up " + QByteArray::number(*k)));
    };
    ASSERT_TRUE(kwin.send("move 300 200"));
    ASSERT_TRUE(kwin.send("press " + QByteArray::number(BTN_LEFT)));
    chord({KEY_LEFTALT, KEY_Z});
    ASSERT_TRUE(kwin.send("release " + QByteArray::number(BTN_LEFT)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !triggers.empty(); }, 5000)) << kwin.output().toStdString();
    QTest::qWait(300); // a second answer (the stale script's) would have come by now
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].dial, DialTrigger::Dial::files);
    EXPECT_EQ(triggers[0].pointer, QPoint(300, 200));

    // A second position shows that the pointer is read at each press and not kept from the first.
    ASSERT_TRUE(kwin.send("move 1100 650"));
    chord({KEY_LEFTALT, KEY_LEFTMETA, KEY_X});
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggers.size() == 2; }, 5000)) << kwin.output().toStdString();
    EXPECT_EQ(triggers[1].dial, DialTrigger::Dial::tools);
    EXPECT_EQ(triggers[1].pointer, QPoint(1100, 650));

    // Other keys picked: the script is put in place again with them, the old chords let go.
    readies.clear();
    // The empty second string leaves the tools dial without a chord.
    const auto again = loadAndWait(*script, {QStringLiteral("Alt+Shift+Z"), QString()});
    ASSERT_TRUE(again && again->isEmpty()) << (again ? again->toStdString() : "no answer");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readies.empty(); }, 5000)) << kwin.output().toStdString();
    // The old chords go before the new one, so anything they still opened would be counted by the
    // time the new trigger is in. The wait below takes 3 or more, which lets a surplus reach the
    // exact check.
    chord({KEY_LEFTALT, KEY_LEFTMETA, KEY_X});
    chord({KEY_LEFTALT, KEY_Z});
    ASSERT_TRUE(kwin.send("move 640 400"));
    chord({KEY_LEFTALT, KEY_LEFTSHIFT, KEY_Z});
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggers.size() >= 3; }, 5000)) << kwin.output().toStdString();
    QTest::qWait(300);
    ASSERT_EQ(triggers.size(), 3u) << "only the new chord opens a dial";
    EXPECT_EQ(triggers[2].dial, DialTrigger::Dial::files);
    EXPECT_EQ(triggers[2].pointer, QPoint(640, 400));

    script->unload();
    const QDBusMessage loaded =
        scripting(ours, QStringLiteral("isScriptLoaded"), {QString::fromLatin1(kKWinScriptName)});
    ASSERT_EQ(loaded.type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(loaded.arguments().value(0).toBool());
    // Only the loader's own files may go: the stale script was written by the test and stays.
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("*.js")}).contains(QStringLiteral("stale.js")));
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("kestrove*")}), QStringList());
    // The last chord that worked is pressed again. Silence has no signal to wait for, hence the
    // fixed pause.
    chord({KEY_LEFTALT, KEY_LEFTSHIFT, KEY_Z});
    QTest::qWait(500);
    EXPECT_EQ(triggers.size(), 3u);
}

// With a bus but no KWin on it, the callback must still come, and with a reason, since an empty
// string would mean success.
TEST(KWinDialKeys, WithoutKWinTheLoaderSaysSo)
{
    PrivateBus bus;
    REQUIRE_RUNNING(bus);
    QTemporaryDir folder;
    auto script = kwinDialKeysScript(bus.connect(), folder.path());
    const auto failure = loadAndWait(*script, {QStringLiteral("Alt+Z"), {}});
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->isEmpty());
}
