/*
 * Runs the idle inhibitor, lid inhibitor, inhibitor list and battery monitor against fake D-Bus
 * services on a private bus. The fakes record the calls they get and what is still held, and the
 * tests compare those records with the answers given to the callbacks. Fakes and callbacks share
 * one thread, so a test has to wait with the event loop running; a blocking wait would leave the
 * fakes unable to answer. A fake must be served before the call that needs it, and several tests
 * first call without one to check the answer for a missing service.
 */
#include "platform/dbus/Inhibit.h"
#include "platform/dbus/Logind.h"
#include "platform/dbus/UPower.h"

#include "platform/TestRoles.h"
#include "support/TestServers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>

using namespace kestrove;
using kestrove::testing::PrivateBus;

// Small stand-ins for the desktop's services, served on a private bus by the test itself.

class FakeScreenSaver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
    // Cookies given out and not yet returned; empty again once the release has arrived.
    QSet<uint> held;
public Q_SLOTS:
    uint Inhibit(const QString& app, const QString& reason)
    {
        calls << app + QLatin1Char('|') + reason;
        // Counted up before use, so the first cookie is 41, while the session manager's first is
        // 8. A cookie handed back to the wrong service would therefore stay in `held` here.
        held.insert(++next_);
        return next_;
    }
    // Removing an unknown cookie changes nothing, so a stray release has to be noticed through
    // what remains in `held`.
    void UnInhibit(uint cookie) { held.remove(cookie); }

private:
    uint next_ = 40;
};

class FakeSessionManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    QStringList calls;
    QSet<uint> held;
public Q_SLOTS:
    uint Inhibit(const QString& app, uint xid, const QString& reason, uint flags)
    {
        // All four arguments go into one string, so a wrong window id or flag fails the same
        // comparison as a wrong name.
        calls << QStringLiteral("%1|%2|%3|%4").arg(app).arg(xid).arg(reason).arg(flags);
        held.insert(++next_);
        return next_;
    }
    void Uninhibit(uint cookie) { held.remove(cookie); }

private:
    uint next_ = 7;
};

// The portal gives no cookie: the inhibition is an object of its own, and calling Close on it is
// the release.
class FakeRequest final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")
public:
    bool closed = false;
public Q_SLOTS:
    void Close() { closed = true; }
};

class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")
public:
    // Has to be the connection that serves the portal, because the request objects are registered
    // on it and callers look for them under the portal's service.
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}
    QStringList calls;
    // Requests are never removed, closed or not, so a test can still look at them, and the size
    // gives each new one an unused path: t0, then t1.
    std::vector<std::unique_ptr<FakeRequest>> requests;
public Q_SLOTS:
    QDBusObjectPath Inhibit(const QString& window, uint flags, const QVariantMap& options)
    {
        calls << QStringLiteral("%1|%2|%3")
                     .arg(window)
                     .arg(flags)
                     .arg(options.value(QStringLiteral("reason")).toString());
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/1/t%1").arg(requests.size());
        requests.push_back(std::make_unique<FakeRequest>());
        // Registered before the path is returned, so a Close sent right after the reply finds its
        // object.
        bus_.registerObject(path, requests.back().get(), QDBusConnection::ExportAllSlots);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

// One row of logind's inhibitor list. The two stream operators below have to keep the same field
// order, four strings and then two unsigned numbers, since that order is the D-Bus signature
// (ssssuu).
struct FakeInhibitorRecord {
    QString what, who, why, mode;
    uint uid, pid;
};
Q_DECLARE_METATYPE(FakeInhibitorRecord)

QDBusArgument& operator<<(QDBusArgument& a, const FakeInhibitorRecord& r)
{
    a.beginStructure();
    a << r.what << r.who << r.why << r.mode << r.uid << r.pid;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, FakeInhibitorRecord& r)
{
    a.beginStructure();
    a >> r.what >> r.who >> r.why >> r.mode >> r.uid >> r.pid;
    a.endStructure();
    return a;
}

// logind's inhibitor: it keeps the read end of a pipe and hands out the write end; the
// inhibitor ends when every copy of the write end is closed, which the read end sees as the
// end of the file, exactly as logind watches its FIFO.
class FakeLogind final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Each record lives on the heap, so the pointer kept by its notifier's handler stays good when
    // the vector grows.
    struct Held {
        QString what, who, why, mode;
        uint pid = 0;
        int readEnd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        // Turns false at the end of the pipe; the record itself stays in the list.
        bool open = true;
    };
    std::vector<std::unique_ptr<Held>> inhibitors;
    bool refuse = false;

    // Counts the inhibitors still held, whereas the size of `inhibitors` counts all that were ever
    // granted.
    int openCount() const
    {
        return int(std::count_if(inhibitors.begin(), inhibitors.end(), [](const auto& h) { return h->open; }));
    }
    ~FakeLogind() override
    {
        for (auto& h : inhibitors)
            if (h->readEnd >= 0) ::close(h->readEnd);
    }

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode)
    {
        // After sendErrorReply the slot's return value is ignored, so the caller sees the error
        // alone. No record is added for a refused call.
        if (refuse) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                           QStringLiteral("Permission denied"));
            return {};
        }
        int fds[2];
        // O_CLOEXEC keeps the ends out of programs started later; an inherited write end would
        // hold the inhibitor open after its owner had let go.
        if (::pipe2(fds, O_CLOEXEC) != 0) return {};
        auto held = std::make_unique<Held>();
        held->what = what;
        held->who = who;
        held->why = why;
        held->mode = mode;
        // The process id is asked of the bus by the caller's unique name, not taken from the
        // caller's word. The message and its connection can be used here because a D-Bus call is
        // being handled.
        held->pid = connection().interface()->servicePid(message().service()).value();
        held->readEnd = fds[0];
        held->notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
        Held* h = held.get();
        connect(h->notifier.get(), &QSocketNotifier::activated, this, [h] {
            char byte;
            // Nothing is written to the pipe, so a read of 0 means that the last write end is
            // closed. The end of the file stays readable, and without switching the notifier off
            // it would fire again and again.
            if (::read(h->readEnd, &byte, 1) <= 0) {
                h->open = false;
                h->notifier->setEnabled(false);
            }
        });
        inhibitors.push_back(std::move(held));
        // The reply carries its own duplicate; ours is closed once this object is gone.
        QDBusUnixFileDescriptor reply(fds[1]);
        ::close(fds[1]);
        return reply;
    }

    // Lists open inhibitors only, under a fixed user id of 1000 that the list test expects back.
    QList<FakeInhibitorRecord> ListInhibitors()
    {
        QList<FakeInhibitorRecord> list;
        for (const auto& h : inhibitors)
            if (h->open) list << FakeInhibitorRecord{h->what, h->who, h->why, h->mode, 1000u, h->pid};
        return list;
    }
};

// The fake has no slots; its value is read as a D-Bus property, which is why `serve` exports
// properties as well.
class FakeUPower final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
    Q_PROPERTY(bool OnBattery MEMBER onBattery)
public:
    bool onBattery = false;
};

class FakeUPowerDevice final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower.Device")
    Q_PROPERTY(double Percentage MEMBER percentage)
public:
    double percentage = 0;
};

namespace {

// The bus is declared first and so is destroyed after both connections. The fakes answer on
// `server` and the code under test calls from `client`; both are placeholders without a connection
// until SetUp has run.
struct DBusServices : ::testing::Test {
    PrivateBus bus;
    QDBusConnection server{QString()};
    QDBusConnection client{QString()};

    void SetUp() override
    {
        REQUIRE_RUNNING(bus);
        server = bus.connect();
        client = bus.connect();
        ASSERT_TRUE(server.isConnected());
        ASSERT_TRUE(client.isConnected());
    }

    // The object stays the caller's. An assertion that fails here leaves this helper but not the
    // test that called it.
    void serve(const QString& service, const QString& path, QObject* object)
    {
        ASSERT_TRUE(server.registerService(service));
        ASSERT_TRUE(server.registerObject(path, object,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    }
};

// Asks for an inhibition and runs the event loop until the callback comes. An empty result can
// mean "no service" or "no answer in time", and `answered` tells the two apart.
std::optional<platform::IdleInhibitor::Token> waitForInhibit(platform::IdleInhibitor& inhibitor, bool* answered)
{
    std::optional<platform::IdleInhibitor::Token> result;
    *answered = false;
    inhibitor.inhibit(QStringLiteral("Kestrove"), QStringLiteral("Kestrove keep awake"),
                      [&](std::optional<platform::IdleInhibitor::Token> token) {
                          result = token;
                          *answered = true;
                      });
    (void)QTest::qWaitFor([&] { return *answered; }, 10000);
    return result;
}

} // namespace

// Each desktop offers some of the three services; the first one present takes the inhibition,
// and releasing goes back to that same service.
TEST_F(DBusServices, IdleInhibitorTakesTheFirstServiceOfferedAndReleasesThere)
{
    struct Case {
        bool screenSaver, gnome, portal;
        const char* expected;
    };
    // The rows drop one service at a time from the front: with all three the screen saver wins,
    // without it the session manager, and the portal is left for last.
    const Case cases[] = {
        {true, true, true, "screenSaver"},
        {false, true, true, "gnome"},
        {false, false, true, "portal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new bus for each row, so no service of an earlier row is still registered.
        PrivateBus caseBus;
        QDBusConnection srv = caseBus.connect();
        FakeScreenSaver screenSaver;
        FakeSessionManager gnome;
        FakePortal portal(srv);
        if (c.screenSaver) {
            srv.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
            srv.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                               QDBusConnection::ExportAllSlots);
        }
        if (c.gnome) {
            srv.registerService(QStringLiteral("org.gnome.SessionManager"));
            srv.registerObject(QStringLiteral("/org/gnome/SessionManager"), &gnome, QDBusConnection::ExportAllSlots);
        }
        if (c.portal) {
            srv.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
            srv.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                               QDBusConnection::ExportAllSlots);
        }
        auto inhibitor = platform::makeIdleInhibitor(caseBus.connect(), 3000);
        bool answered = false;
        const auto token = waitForInhibit(*inhibitor, &answered);
        ASSERT_TRUE(answered);
        ASSERT_TRUE(token);

        const QString which = c.expected;
        if (which == "screenSaver") {
            EXPECT_EQ(screenSaver.calls, QStringList{"Kestrove|Kestrove keep awake"});
            EXPECT_EQ(screenSaver.held.size(), 1);
            EXPECT_TRUE(gnome.calls.isEmpty());
        } else if (which == "gnome") {
            // The window id is 0 and the flags are 8.
            EXPECT_EQ(gnome.calls, QStringList{"Kestrove|0|Kestrove keep awake|8"}) << "idle flag only";
            EXPECT_EQ(gnome.held.size(), 1);
            EXPECT_TRUE(portal.calls.isEmpty());
        } else {
            // The window name is empty, hence the leading bar.
            EXPECT_EQ(portal.calls, QStringList{"|8|Kestrove keep awake"});
            ASSERT_EQ(portal.requests.size(), 1u);
        }

        inhibitor->release(*token);
        // The release is seen when the fake handles it, so the loop has to run. Services that took
        // nothing are empty from the start, and the condition rests on the one that did.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return screenSaver.held.isEmpty() && gnome.held.isEmpty() &&
                       (portal.requests.empty() || portal.requests[0]->closed);
            },
            5000));
        inhibitor->release(*token); // a second release of the same token is ignored
    }
}

TEST_F(DBusServices, IdleInhibitorWithoutAnyServiceAnswersNone)
{
    // No fake is served here; the callback must still come, with no token.
    auto inhibitor = platform::makeIdleInhibitor(client, 3000);
    bool answered = false;
    EXPECT_FALSE(waitForInhibit(*inhibitor, &answered));
    EXPECT_TRUE(answered);
}

TEST_F(DBusServices, LidInhibitorIsHeldUntilReleased)
{
    FakeLogind logind;
    serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind);
    auto lid = platform::makeLidInhibitor(client);
    // Empty until the callback has come, then true or false.
    std::optional<bool> held;
    lid->take(QStringLiteral("Kestrove"), QStringLiteral("why"),
              [&](platform::LidInhibitor::Answer got) { held = got == platform::LidInhibitor::Answer::held; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.has_value(); }, 10000));
    EXPECT_TRUE(*held);
    EXPECT_TRUE(lid->held());
    ASSERT_EQ(logind.inhibitors.size(), 1u);
    EXPECT_EQ(logind.inhibitors[0]->what, "handle-lid-switch:sleep");
    EXPECT_EQ(logind.inhibitors[0]->who, "Kestrove");
    EXPECT_EQ(logind.inhibitors[0]->mode, "block");
    // A closed descriptor is noticed only while the event loop runs; this gives an early close the
    // time to show.
    QTest::qWait(100);
    EXPECT_EQ(logind.openCount(), 1) << "nothing else closes it while held";

    lid->release();
    // The inhibitor knows at once that it has let go, while the fake learns of it later through
    // its pipe.
    EXPECT_FALSE(lid->held());
    EXPECT_TRUE(QTest::qWaitFor([&] { return logind.openCount() == 0; }, 5000));
}

TEST_F(DBusServices, LidInhibitorRefusedOvertakenOrMissingIsNotHeldAndSaysWhich)
{
    using Answer = platform::LidInhibitor::Answer;
    auto lid = platform::makeLidInhibitor(client);
    std::optional<Answer> answer;
    // Clears the last answer first, or the next wait would end at once on the old one.
    const auto take = [&] {
        answer.reset();
        lid->take(QStringLiteral("Kestrove"), QStringLiteral("why"), [&](Answer got) { answer = got; });
    };

    take(); // no logind on this bus yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(*answer, Answer::unavailable);

    FakeLogind logind;
    // The same lid object is used on: having found no logind before must not keep it from asking
    // again.
    serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind);
    logind.refuse = true;
    take();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(*answer, Answer::refused);
    EXPECT_FALSE(lid->held());

    // Released before logind answered: the late descriptor is closed at once.
    logind.refuse = false;
    take();
    // The event loop has not run since `take`, so the release comes before the answer can.
    lid->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(*answer, Answer::overtaken);
    EXPECT_FALSE(lid->held());
    // One record in all: the refused call left none, and the overtaken one was granted and then
    // closed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return logind.inhibitors.size() == 1 && logind.openCount() == 0; }, 5000));
}

namespace {
// Takes the lid inhibitor on the bus named in the environment, says so, and waits to be killed.
const kestrove::test::RoleRegistration holdLidRole("hold-lid", [] {
    // This runs in a child process, which reaches the parent's private bus through the address in
    // its environment.
    QDBusConnection bus =
        QDBusConnection::connectToBus(qEnvironmentVariable("KESTROVE_TEST_BUS"), QStringLiteral("role"));
    auto lid = platform::makeLidInhibitor(bus);
    std::optional<bool> held;
    lid->take(QStringLiteral("Kestrove"), QStringLiteral("child"),
              [&](platform::LidInhibitor::Answer got) { held = got == platform::LidInhibitor::Answer::held; });
    // A returned text tells the parent what went wrong; success is the printed line below.
    if (!QTest::qWaitFor([&] { return held.has_value(); }, 10000) || !*held)
        return QStringLiteral("the inhibitor was not taken");
    std::printf("held\n");
    // Output to a pipe is buffered, and without the flush the parent would not see the line while
    // this process sleeps.
    std::fflush(stdout);
    // The lid object stays alive during this wait, so the descriptor is open when the kill comes.
    QTest::qWait(60000);
    return QStringLiteral("was not killed");
});
} // namespace

// The inhibitor must not outlive the process, however it ends: a child holds it and is
// killed without any chance to clean up, and logind sees the descriptor close.
TEST_F(DBusServices, LidInhibitorEndsWhenTheHolderIsKilled)
{
    FakeLogind logind;
    serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind);
    QProcess child;
    QProcessEnvironment env;
    env.insert(QStringLiteral("KESTROVE_TEST_BUS"), bus.address());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    kestrove::test::startRole(child, "hold-lid", env);
    // gtest's own lines come first.
    bool held = false;
    (void)QTest::qWaitFor(
        [&] {
            while (child.canReadLine()) held = held || child.readLine().trimmed() == "held";
            // Waiting this way also lets the fake logind in this process answer the child. The
            // wait ends early if the child has stopped.
            return held || child.state() == QProcess::NotRunning;
        },
        20000);
    ASSERT_TRUE(held) << child.readAllStandardError().toStdString();
    ASSERT_EQ(logind.openCount(), 1);
    EXPECT_EQ(logind.inhibitors[0]->pid, uint(child.processId()));

    // kill sends SIGKILL on Unix, so no destructor runs in the child and the kernel alone closes
    // the descriptor.
    child.kill();
    child.waitForFinished(5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return logind.openCount() == 0; }, 5000));
}

TEST_F(DBusServices, InhibitorListIsRead)
{
    // Both the record and its list have to be known to QtDBus before ListInhibitors is called, or
    // the reply cannot be built.
    qDBusRegisterMetaType<FakeInhibitorRecord>();
    qDBusRegisterMetaType<QList<FakeInhibitorRecord>>();
    FakeLogind logind;
    serve(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"), &logind);
    auto lid = platform::makeLidInhibitor(client);
    bool taken = false;
    lid->take(QStringLiteral("Kestrove"), QStringLiteral("why"),
              [&](platform::LidInhibitor::Answer got) { taken = got == platform::LidInhibitor::Answer::held; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken; }, 10000));

    std::optional<std::vector<platform::InhibitorEntry>> entries;
    platform::listInhibitors(client, [&](std::vector<platform::InhibitorEntry> list) { entries = std::move(list); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries.has_value(); }, 10000));
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].what, "handle-lid-switch:sleep");
    EXPECT_EQ((*entries)[0].who, "Kestrove");
    EXPECT_EQ((*entries)[0].mode, "block");
    EXPECT_EQ((*entries)[0].uid, 1000u);
    // The client connection belongs to this very process, so the bus reports the test's own id.
    EXPECT_EQ((*entries)[0].pid, uint(QCoreApplication::applicationPid()));

    // Without logind the list is empty, not an error.
    PrivateBus empty;
    // Emptied so that the wait below ends on the new answer and not on the first list.
    entries.reset();
    platform::listInhibitors(empty.connect(),
                             [&](std::vector<platform::InhibitorEntry> list) { entries = std::move(list); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return entries.has_value(); }, 10000));
    EXPECT_TRUE(entries->empty());
}

TEST_F(DBusServices, BatteryIsReadFromUPower)
{
    auto monitor = platform::makeBatteryMonitor(client);
    // The outer optional says whether the callback has come, the inner one whether anything is
    // known about the battery.
    std::optional<std::optional<platform::BatteryState>> read;
    auto readNow = [&] {
        read.reset();
        monitor->read([&](std::optional<platform::BatteryState> state) { read = state; });
        return QTest::qWaitFor([&] { return read.has_value(); }, 10000);
    };
    ASSERT_TRUE(readNow());
    EXPECT_FALSE(*read) << "no UPower: nothing known";

    FakeUPower upower;
    FakeUPowerDevice device;
    upower.onBattery = true;
    device.percentage = 19.5;
    // The service is there but the display device is not, so the power source is known and the
    // percentage is not.
    serve(QStringLiteral("org.freedesktop.UPower"), QStringLiteral("/org/freedesktop/UPower"), &upower);
    ASSERT_TRUE(readNow());
    ASSERT_TRUE(*read);
    EXPECT_TRUE((*read)->onBattery);
    EXPECT_FALSE((*read)->percentage) << "no display device";

    // The device joins the service already registered, and the same monitor has to find it on its
    // next read.
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice"), &device,
                                      QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(readNow());
    ASSERT_TRUE(*read);
    EXPECT_TRUE((*read)->onBattery);
    EXPECT_EQ((*read)->percentage, 19.5);
}

#include "DBusServicesTest.moc"
