/*
 * Checks two hand-offs to the desktop, picking a colour through the portal and opening the window
 * overview, with fake desktop services on a private bus. The fixture's server connection publishes
 * the fakes and its client connection is handed to the code under test, so requests and answers
 * really cross the bus. Both ends run in the same thread's event loop, which is why the helpers
 * spin that loop while they wait for a callback. A test sets a fake's public fields before a
 * request and reads its counters or lists afterwards.
 */
#include "platform/dbus/ColourPortal.h"
#include "platform/dbus/Overview.h"

#include "support/TestServers.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <optional>

using namespace kestrove;
using kestrove::testing::PrivateBus;

// Stand-ins for the desktop portal's colour picker and the window overviews of KWin and GNOME
// Shell, served on a private bus by the test itself.

class FakeScreenshotPortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    // Sent as the response code. The tests expect 0 to mean picked, 1 cancelled and 2 unavailable.
    uint code = 0;
    double r = 1, g = 0.42, b = 0.32;
    // Another program on the bus answers first, on the same path, with a colour of its own.
    QDBusConnection* spoofer = nullptr;
    int picks = 0;

public Q_SLOTS:
    // Answers in two steps, as the portal does: the call returns a request path at once, and the
    // result follows later as a signal on that path.
    QDBusObjectPath PickColor(const QString&, const QVariantMap& options)
    {
        ++picks;
        // The path is built from the caller's unique name without its colon and with dots turned
        // into underscores: a caller :1.7 with the token abc gets .../request/1_7/abc. The caller
        // can work out the same path in advance.
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // Fetched here and copied into the timers, because QDBusContext knows the connection only
        // while the call is being handled.
        QDBusConnection bus = connection();
        // The delay lets the method's reply leave before any signal. A spoofed black answer then
        // goes out about 50 ms ahead of the real one, so code that takes the first response it
        // sees gets the wrong colour.
        QTimer::singleShot(50, this, [this, bus, path]() mutable {
            if (spoofer) spoofer->send(response(path, 0, 0, 0, 0));
            QTimer::singleShot(50, this, [this, bus, path]() mutable { bus.send(response(path, code, r, g, b)); });
        });
        return QDBusObjectPath(path);
    }

private:
    static QDBusMessage response(const QString& path, uint code, double r, double g, double b)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        QDBusArgument colour;
        // The colour travels as one structure of three doubles, not as three separate values.
        colour.beginStructure();
        colour << r << g << b;
        colour.endStructure();
        QVariantMap results;
        // A response with any other code carries an empty result map, so the receiver has to go by
        // the code.
        if (code == 0) results.insert(QStringLiteral("color"), QVariant::fromValue(colour));
        signal << code << results;
        return signal;
    }
};

class FakeKWinShortcuts final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kglobalaccel.Component")
public:
    QStringList names;
    // Names in the order they were asked for; nothing is really launched.
    QStringList invoked;
public Q_SLOTS:
    QStringList shortcutNames() { return names; }
    void invokeShortcut(const QString& name) { invoked << name; }
};

class FakeGnomeShell final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell")
public:
    int searches = 0;
public Q_SLOTS:
    void FocusSearch() { ++searches; }
};

namespace {

// Server and client are separate connections, so they have different unique names on the bus. The
// bus is declared first and therefore destroyed last, after both connections.
struct HandOff : ::testing::Test {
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

    // An ASSERT that fails here leaves this helper, not the test that called it.
    void serve(const QString& service, const QString& path, QObject* object)
    {
        ASSERT_TRUE(server.registerService(service));
        ASSERT_TRUE(server.registerObject(path, object, QDBusConnection::ExportAllSlots));
    }

    // Waits up to 10 seconds for the callback. A timeout is recorded as a failure and yields a
    // default PortalColour, so the caller's own checks still run.
    platform::PortalColour pick()
    {
        std::optional<platform::PortalColour> answer;
        platform::pickColourThroughPortal(client, [&](platform::PortalColour got) { answer = got; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        return answer.value_or(platform::PortalColour{});
    }

    std::optional<bool> overview()
    {
        std::optional<bool> opened;
        platform::openWindowOverview(client, [&](bool got) { opened = got; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 15000));
        return opened;
    }
};

using Outcome = platform::PortalColour::Outcome;

TEST_F(HandOff, ThePortalsPickedColourArrivesAndACancelSaysSo)
{
    FakeScreenshotPortal portal;
    serve(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"), &portal);

    const platform::PortalColour picked = pick();
    EXPECT_EQ(picked.outcome, Outcome::picked);
    // QColor's equality also compares the colour spec, so both sides are brought to RGB first.
    EXPECT_EQ(picked.colour.toRgb(), QColor::fromRgbF(1.0f, 0.42f, 0.32f).toRgb());

    portal.code = 1;
    EXPECT_EQ(pick().outcome, Outcome::cancelled);
    // A backend that ended the pick its own way can't pick: our own picker takes over.
    portal.code = 2;
    EXPECT_EQ(pick().outcome, Outcome::unavailable);
    EXPECT_EQ(portal.picks, 3);
}

TEST_F(HandOff, OnlyThePortalItselfCanAnswerThePick)
{
    FakeScreenshotPortal portal;
    // A connection of its own gives the spoofer a different sender name; the path and the shape of
    // its signal match the real answer.
    QDBusConnection other = bus.connect();
    ASSERT_TRUE(other.isConnected());
    portal.spoofer = &other;
    serve(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"), &portal);
    const platform::PortalColour picked = pick();
    EXPECT_EQ(picked.outcome, Outcome::picked);
    EXPECT_EQ(picked.colour.toRgb(), QColor::fromRgbF(1.0f, 0.42f, 0.32f).toRgb()) << "not the spoofer's black";
}

TEST_F(HandOff, NoPortalOnTheBusMeansOurOwnPicker)
{
    EXPECT_EQ(pick().outcome, Outcome::unavailable);
}

TEST_F(HandOff, TheOverviewOfKWinThenGnomeShellOpens)
{
    {
        SCOPED_TRACE("no desktop with an overview");
        // An empty optional is not equal to false, so a callback that never came fails here too.
        EXPECT_EQ(overview(), false);
    }
    FakeKWinShortcuts kwin;
    FakeGnomeShell shell;
    serve(QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/kwin"), &kwin);
    serve(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"), &shell);

    // Both usable names are present and ExposeAll comes first, yet Overview must be the one
    // invoked: the choice goes by preference, not by list order.
    kwin.names = {QStringLiteral("Window Close"), QStringLiteral("ExposeAll"), QStringLiteral("Overview")};
    EXPECT_EQ(overview(), true);
    kwin.names = {QStringLiteral("ExposeAll")};
    EXPECT_EQ(overview(), true);
    EXPECT_EQ(kwin.invoked, (QStringList{"Overview", "ExposeAll"}));
    // GNOME Shell has been on the bus all along, so zero shows that it is left alone when KWin can
    // help.
    EXPECT_EQ(shell.searches, 0);

    // A KWin with neither shortcut leaves it to GNOME Shell.
    kwin.names = {QStringLiteral("Window Close")};
    EXPECT_EQ(overview(), true);
    EXPECT_EQ(shell.searches, 1);
    // Still the two earlier calls: KWin was not asked to run a shortcut it doesn't list.
    EXPECT_EQ(kwin.invoked.size(), 2);
}

} // namespace

#include "DesktopHandOffTest.moc"
