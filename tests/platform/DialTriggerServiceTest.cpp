/*
 * Drives the D-Bus service that opens a dial, along with the binding lines that compositors use to
 * call it. Requests come from a second connection, from dbus-send or from a shell command, and
 * pass over a private bus to a DialTriggerService, which emits its triggered signal or sends back
 * an error. Service and test share one event loop, so the waits here keep that loop turning; a
 * blocking wait would stop the service from answering. The tests also cover who may call, who owns
 * the bus name, and how the shortcut keys are published.
 */
#include "platform/wayland/DialTriggerService.h"
#include "platform/wayland/Bindings.h"

#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

using namespace kestrove::platform;
using kestrove::testing::PrivateBus;

// The service on a private bus, called the way the compositors' side calls it: a key binding
// running dbus-send, a script sending the method call itself.
class DialTriggerServiceTest : public ::testing::Test {
protected:
    // The service is started on one connection and called from the other, so that the bus sits
    // between them and can tell the service who is calling.
    void SetUp() override
    {
        REQUIRE_RUNNING(bus_);
        server_ = bus_.connect();
        client_ = bus_.connect();
        ASSERT_TRUE(server_.isConnected() && client_.isConnected());
    }

    // Calls the service from the client connection without blocking the loop that serves it.
    QDBusMessage call(const QString& method, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(kTriggerBusName),
                                                              QString::fromLatin1(kTriggerObjectPath),
                                                              QString::fromLatin1(kTriggerInterface), method);
        message.setArguments(arguments);
        // The call's own limit of 5 seconds is shorter than the 6 second wait below, so a service
        // that stays silent shows up as an error reply and not as an unfinished call.
        QDBusPendingCall pending = client_.asyncCall(message, 5000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
        return pending.reply();
    }

    // Runs dbus-send as a binding line would, while the loop keeps serving; its exit code.
    int dbusSend(const QStringList& arguments)
    {
        QProcess send;
        send.setProgram(QStringLiteral("dbus-send"));
        // With --print-reply dbus-send waits for the answer and exits with a failure code when
        // that is an error; without it a refused call would look like a success. The caller's
        // arguments go last: the method first, then its typed values.
        send.setArguments(QStringList{QStringLiteral("--bus=") + bus_.address(), QStringLiteral("--print-reply"),
                                      QStringLiteral("--type=method_call"),
                                      QStringLiteral("--dest=") + QString::fromLatin1(kTriggerBusName),
                                      QString::fromLatin1(kTriggerObjectPath)} +
                          arguments);
        send.start();
        EXPECT_TRUE(send.waitForStarted(5000));
        // Polls the state instead of using waitForFinished, which would block the loop the service
        // needs to answer this very process.
        EXPECT_TRUE(QTest::qWaitFor([&] { return send.state() == QProcess::NotRunning; }, 10000));
        // A crashed process has no meaningful exit code, so -1 stands for it and matches neither
        // success nor an ordinary failure.
        return send.exitStatus() == QProcess::NormalExit ? send.exitCode() : -1;
    }

    // Declared before the connections and so destroyed after them.
    PrivateBus bus_;
    QDBusConnection server_{QString()};
    QDBusConnection client_{QString()};
};

TEST_F(DialTriggerServiceTest, OpensTheNamedDialWithThePointerOnlyWhenGiven)
{
    DialTriggerService service;
    // The second argument is the user whose calls are accepted. Here it is the user running the
    // test, and so also the owner of the client connection.
    ASSERT_TRUE(service.start(server_, uint(::getuid()))) << service.error().toStdString();
    std::vector<DialTrigger> seen;
    QObject::connect(&service, &DialTriggerService::triggered, [&](const DialTrigger& t) { seen.push_back(t); });

    struct Case {
        QString method;
        QVariantList arguments;
        DialTrigger::Dial dial;
        std::optional<QPoint> pointer;
    };
    // An output left of or above the first one has negative global coordinates.
    const std::vector<Case> cases{
        {QStringLiteral("Open"), {QStringLiteral("files")}, DialTrigger::Dial::files, std::nullopt},
        {QStringLiteral("Open"), {QStringLiteral("tools")}, DialTrigger::Dial::tools, std::nullopt},
        {QStringLiteral("OpenAt"), {QStringLiteral("files"), 1919, 1079}, DialTrigger::Dial::files, QPoint(1919, 1079)},
        {QStringLiteral("OpenAt"), {QStringLiteral("tools"), -1280, -4}, DialTrigger::Dial::tools, QPoint(-1280, -4)},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so the count of one below belongs to this call alone.
        seen.clear();
        const QDBusMessage reply = call(c.method, c.arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // There is no extra wait after the reply: the signal must have been emitted by the time
        // the caller has its answer. The ASSERT also guards the indexing that follows.
        ASSERT_EQ(seen.size(), 1u) << c.method.toStdString();
        EXPECT_EQ(seen[0].dial, c.dial);
        // Compares optionals, so Open has to report no pointer at all; a pointer at 0,0 would
        // fail.
        EXPECT_EQ(seen[0].pointer, c.pointer);
    }

    // What a sway or Hyprland binding runs.
    seen.clear();
    // dbus-send splits the method from the interface at the last dot, and the prefix before each
    // value gives its D-Bus type.
    EXPECT_EQ(dbusSend({QStringLiteral("org.kestrove.Dial.Open"), QStringLiteral("string:files")}), 0);
    EXPECT_EQ(dbusSend({QStringLiteral("org.kestrove.Dial.OpenAt"), QStringLiteral("string:tools"),
                        QStringLiteral("int32:40"), QStringLiteral("int32:-7")}),
              0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].dial, DialTrigger::Dial::files);
    EXPECT_FALSE(seen[0].pointer);
    EXPECT_EQ(seen[1].dial, DialTrigger::Dial::tools);
    EXPECT_EQ(seen[1].pointer, QPoint(40, -7));
}

TEST_F(DialTriggerServiceTest, RefusesWhatNamesNoDialOfOursAndOpensNothing)
{
    DialTriggerService service;
    ASSERT_TRUE(service.start(server_, uint(::getuid())));
    QSignalSpy triggered(&service, &DialTriggerService::triggered);

    // Names must match exactly: an empty one, a capital letter, a trailing space, an unknown word
    // and a valid name followed by a line break are all refused.
    for (const QString& name : {QString(), QStringLiteral("Files"), QStringLiteral("files "),
                                QStringLiteral("clipboard"), QStringLiteral("files\ntools")}) {
        // Each name goes through both methods, so neither can be more lenient than the other.
        for (const QDBusMessage& reply :
             {call(QStringLiteral("Open"), {name}), call(QStringLiteral("OpenAt"), {name, 3, 4})}) {
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName(), QString::fromLatin1(kUnknownDialError)) << name.toStdString();
        }
    }
    // Arguments of the wrong types or number reach no method.
    EXPECT_EQ(
        call(QStringLiteral("OpenAt"), {QStringLiteral("files"), QStringLiteral("3"), QStringLiteral("4")}).type(),
        QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(QStringLiteral("Open"), {}).type(), QDBusMessage::ErrorMessage);
    // The refusal must also reach a key binding's process, as a failing exit code.
    EXPECT_NE(dbusSend({QStringLiteral("org.kestrove.Dial.Open"), QStringLiteral("string:clipboard")}), 0);
    EXPECT_EQ(triggered.count(), 0);

    // Refusals leave the service answering.
    EXPECT_EQ(call(QStringLiteral("Open"), {QStringLiteral("tools")}).type(), QDBusMessage::ReplyMessage);
    // The count was 0 before this call, so the single signal comes from the valid name.
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(DialTriggerServiceTest, ASecondInstanceCantTakeTheNameAndTheFirstKeepsAnswering)
{
    // Held by pointer so that it can be destroyed halfway through the test, as happens when the
    // app quits.
    auto first = std::make_unique<DialTriggerService>();
    ASSERT_TRUE(first->start(server_, uint(::getuid())));
    QSignalSpy firstTriggered(first.get(), &DialTriggerService::triggered);

    // A bus name belongs to a connection, so the rival needs one of its own; on server_ it would
    // be asking for a name that connection already holds.
    QDBusConnection other = bus_.connect();
    DialTriggerService second;
    QSignalSpy secondTriggered(&second, &DialTriggerService::triggered);
    EXPECT_FALSE(second.start(other, uint(::getuid())));
    EXPECT_FALSE(second.running());
    // A failed start leaves a reason for the caller to show, as well as returning false.
    EXPECT_FALSE(second.error().isEmpty());

    EXPECT_EQ(call(QStringLiteral("Open"), {QStringLiteral("files")}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(firstTriggered.count(), 1);
    EXPECT_EQ(secondTriggered.count(), 0);

    // Once the first has gone (the app quit), the name is free again and nothing answers for it
    // until the next start takes it.
    first.reset();
    // server_ is still connected at this point, so the name is free because destroying the service
    // released it, not because its connection closed.
    EXPECT_EQ(call(QStringLiteral("Open"), {QStringLiteral("files")}).type(), QDBusMessage::ErrorMessage);
    // The same object that failed before now succeeds, so a refused start must not leave it
    // unusable.
    ASSERT_TRUE(second.start(other, uint(::getuid()))) << second.error().toStdString();
    EXPECT_EQ(call(QStringLiteral("Open"), {QStringLiteral("files")}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(secondTriggered.count(), 1);
}

TEST_F(DialTriggerServiceTest, RefusesCallsFromAnotherUser)
{
    DialTriggerService service;
    // Tests can't easily call as a second user, so the service is told to accept a different one:
    // with a test user of 1000 it expects 1001, and the call below arrives from 1000.
    ASSERT_TRUE(service.start(server_, uint(::getuid()) + 1));
    QSignalSpy triggered(&service, &DialTriggerService::triggered);
    const QDBusMessage reply = call(QStringLiteral("OpenAt"), {QStringLiteral("files"), 1, 2});
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    EXPECT_EQ(triggered.count(), 0);
}

// What the bus says of the keys, as the GNOME Shell extension hears it.
class KeysListener : public QObject {
    Q_OBJECT
public:
    // One entry per signal, with the files key before the tools key.
    std::vector<QStringList> seen;
public Q_SLOTS:
    void changed(const QString& files, const QString& tools) { seen.push_back({files, tools}); }
};

// The GNOME Shell extension asks for the keys when it sees the app and follows the signal.
TEST_F(DialTriggerServiceTest, AnswersTheKeysAndSignalsTheirChange)
{
    DialTriggerService service;
    // Set before the start, so the service has to keep the keys until there is a bus to answer on.
    service.setKeys(QStringLiteral("<Alt>z"), QStringLiteral("<Alt><Super>x"));
    ASSERT_TRUE(service.start(server_, uint(::getuid())));
    QDBusMessage reply = call(QStringLiteral("Keys"), {});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Two plain strings, which is the shape a caller in another language has to unpack.
    EXPECT_EQ(reply.signature(), QStringLiteral("ss"));
    EXPECT_EQ(reply.arguments(), (QVariantList{QStringLiteral("<Alt>z"), QStringLiteral("<Alt><Super>x")}));

    QDBusConnection listener = bus_.connect();
    KeysListener keys;
    // The empty service name accepts the signal from any sender. The slot is looked up by its text
    // at run time, so its name and parameter types must match the declaration in KeysListener, and
    // a mismatch makes connect return false.
    ASSERT_TRUE(listener.connect(QString(), QString::fromLatin1(kTriggerObjectPath),
                                 QString::fromLatin1(kTriggerInterface), QStringLiteral("KeysChanged"), &keys,
                                 SLOT(changed(QString, QString))));
    // The same keys again say nothing; other keys, the quick dial's gone, say so once.
    service.setKeys(QStringLiteral("<Alt>z"), QStringLiteral("<Alt><Super>x"));
    service.setKeys(QStringLiteral("<Shift><Control>z"), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !keys.seen.empty(); }, 5000));
    // The first wait ends with the first signal. This one gives a surplus signal time to arrive,
    // without which the count of one would prove little.
    QTest::qWait(200);
    ASSERT_EQ(keys.seen.size(), 1u);
    // A dial without a key is sent as an empty string, so the signal still carries two values.
    EXPECT_EQ(keys.seen[0], (QStringList{QStringLiteral("<Shift><Control>z"), QString()}));
    reply = call(QStringLiteral("Keys"), {});
    EXPECT_EQ(reply.arguments(), (QVariantList{QStringLiteral("<Shift><Control>z"), QString()}));

    // Keys set while the service is stopped are the ones it answers once started again.
    service.stop();
    service.setKeys(QStringLiteral("<Alt>q"), QString());
    // Starting again on the same connection works because stop gave the name back.
    ASSERT_TRUE(service.start(server_, uint(::getuid())));
    EXPECT_EQ(call(QStringLiteral("Keys"), {}).arguments(), (QVariantList{QStringLiteral("<Alt>q"), QString()}));
}

// Each format has its own modifier names, order and letter case. Option with command and X becomes
// Mod4+Mod1+x for sway and Meta+Alt+X for KWin, with command first, but <Alt><Super>x for GNOME,
// with command last. sway and GNOME take the letter in lower case, Hyprland and KWin in upper
// case.
TEST(DialTriggerBindings, NameTheChordAsEachCompositorWritesIt)
{
    using namespace kestrove::platform::chordmod;
    struct Case {
        KeyChord chord;
        const char* sway;
        const char* hyprland;
        const char* kwin;
        const char* gnome;
    };
    const std::vector<Case> cases{
        {{option, u'Z'}, "Mod1+z", "ALT, Z", "Alt+Z", "<Alt>z"},
        {{option | shift, u'Z'}, "Mod1+Shift+z", "ALT SHIFT, Z", "Alt+Shift+Z", "<Shift><Alt>z"},
        {{control | shift, u'Z'}, "Ctrl+Shift+z", "CTRL SHIFT, Z", "Ctrl+Shift+Z", "<Shift><Control>z"},
        {{option | command, u'X'}, "Mod4+Mod1+x", "SUPER ALT, X", "Meta+Alt+X", "<Alt><Super>x"},
        {{control | option | shift | command, u'X'},
         "Mod4+Ctrl+Mod1+Shift+x",
         "SUPER CTRL ALT SHIFT, X",
         "Meta+Ctrl+Alt+Shift+X",
         "<Shift><Control><Alt><Super>x"},
    };
    for (const Case& c : cases) {
        // Only the start of the sway and Hyprland lines is compared, since the command follows it;
        // the KWin and GNOME forms are the bare chord and must match in full.
        EXPECT_TRUE(swayBinding(c.chord, DialTrigger::Dial::files)
                        .startsWith(QStringLiteral("bindsym %1 exec ").arg(QLatin1String(c.sway))))
            << swayBinding(c.chord, DialTrigger::Dial::files).toStdString();
        EXPECT_TRUE(hyprlandBinding(c.chord, DialTrigger::Dial::tools)
                        .startsWith(QStringLiteral("bind = %1, exec, ").arg(QLatin1String(c.hyprland))))
            << hyprlandBinding(c.chord, DialTrigger::Dial::tools).toStdString();
        EXPECT_EQ(kwinShortcut(c.chord), QLatin1String(c.kwin));
        EXPECT_EQ(gnomeAccelerator(c.chord), QLatin1String(c.gnome));
    }
}

// What a binding line runs reaches the service on the user's session bus.
TEST_F(DialTriggerServiceTest, TheBindingLinesCommandsOpenTheirDial)
{
    DialTriggerService service;
    ASSERT_TRUE(service.start(server_, uint(::getuid())));
    std::vector<DialTrigger> seen;
    QObject::connect(&service, &DialTriggerService::triggered, [&](const DialTrigger& t) { seen.push_back(t); });

    const KeyChord chord{chordmod::option, u'Z'};
    const QString swayLine = swayBinding(chord, DialTrigger::Dial::files);
    const QString hyprlandLine = hyprlandBinding(chord, DialTrigger::Dial::tools);
    // Takes everything after the first separator, so a line such as "bindsym Mod1+z exec ..."
    // leaves just the command the compositor would run.
    const QStringList commands{swayLine.section(QStringLiteral(" exec "), 1),
                               hyprlandLine.section(QStringLiteral(", exec, "), 1)};
    for (const QString& command : commands) {
        ASSERT_FALSE(command.isEmpty());
        QProcess shell;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The commands look for the session bus, so this variable points them to the private one
        // and keeps them away from the real desktop.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
        shell.setProcessEnvironment(env);
        // Passed to a shell as one string, so any quoting in the line is tested as well.
        shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
        ASSERT_TRUE(shell.waitForStarted(5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell.state() == QProcess::NotRunning; }, 10000));
        EXPECT_EQ(shell.exitCode(), 0) << command.toStdString();
    }
    // The commands ran one after the other, so the triggers are expected in the same order: files
    // from the sway line, then tools from the Hyprland line.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].dial, DialTrigger::Dial::files);
    EXPECT_EQ(seen[1].dial, DialTrigger::Dial::tools);
    // Both commands must leave the pointer out, as a fixed binding line can't know where it is.
    EXPECT_FALSE(seen[0].pointer || seen[1].pointer);
}

TEST(DialTriggerServiceNoBus, SaysWhyWithoutABus)
{
    DialTriggerService service;
    // A QDBusConnection made from a name that was never connected is a valid object in the
    // disconnected state, so start has to notice that and return false. No bus is needed, hence no
    // fixture.
    EXPECT_FALSE(service.start(QDBusConnection(QStringLiteral("kestrove-test-never-connected")), uint(::getuid())));
    EXPECT_FALSE(service.error().isEmpty());
}

#include "DialTriggerServiceTest.moc"
