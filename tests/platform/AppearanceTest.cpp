#include "platform/dbus/Appearance.h"

#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace kestrove::platform;

namespace {

// A stand-in for the desktop's settings portal. Its replies are sent from a thread of its own,
// because the code under test waits for them on the main thread.
class FakePortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    int wrappings = 2; // older portals wrap the value twice, newer ones once
    bool silent = false;

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key, const QDBusMessage& message)
    {
        if (silent) {
            message.setDelayedReply(true); // never answered
            return {};
        }
        if (group != "org.freedesktop.appearance" || key != "color-scheme") return QDBusVariant(QString("?"));
        QVariant value = QVariant::fromValue(scheme);
        for (int i = 1; i < wrappings; ++i) value = QVariant::fromValue(QDBusVariant(value));
        return QDBusVariant(value);
    }
};

// A private session bus for the test, ended with it.
class PortalBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_RUNNING(bus_);
        portalThread_.start();
        portal_.moveToThread(&portalThread_);
    }
    void TearDown() override
    {
        portalThread_.quit();
        portalThread_.wait();
    }
    // The portal's own connection, kept in served_: its signals are sent from it.
    void servePortal()
    {
        QDBusConnection bus = bus_.connect();
        served_ = bus;
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", &portal_, QDBusConnection::ExportAllSlots));
    }
    QDBusConnection client() { return bus_.connect(); }

    FakePortal portal_;
    QDBusConnection served_{QString()};

private:
    kestrove::testing::PrivateBus bus_;
    QThread portalThread_;
};

} // namespace

TEST_F(PortalBus, ReadsThePortalsColourScheme)
{
    servePortal();
    struct Case {
        uint scheme;
        int wrappings;
        bool dark;
    };
    for (const Case& c : {Case{1, 2, true}, Case{1, 1, true}, Case{0, 2, false}, Case{2, 1, false}}) {
        portal_.scheme = c.scheme;
        portal_.wrappings = c.wrappings;
        EXPECT_EQ(portalPrefersDark(client(), 2000), c.dark) << c.scheme << " " << c.wrappings;
    }
}

TEST_F(PortalBus, NoPortalOrASilentOneGivesNoAnswer)
{
    EXPECT_EQ(portalPrefersDark(client(), 2000), std::nullopt);
    servePortal();
    portal_.silent = true;
    EXPECT_EQ(portalPrefersDark(client(), 300), std::nullopt);
}

// The portal's change signal is followed: a new colour scheme is told, other settings are not,
// and nothing reaches a follower that has gone.
TEST_F(PortalBus, FollowsThePortalsChangeSignal)
{
    servePortal();
    const auto announce = [&](const QString& group, const QString& key, uint scheme) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << group << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        ASSERT_TRUE(served_.send(signal));
    };
    QDBusConnection bus = client();
    QList<bool> told;
    auto follower = std::make_unique<QObject>();
    followPortalDarkness(bus, follower.get(), [&](bool dark) { told.append(dark); });
    QList<bool> toldAfter;
    {
        auto brief = std::make_unique<QObject>();
        followPortalDarkness(bus, brief.get(), [&](bool dark) { toldAfter.append(dark); });
    }
    // A call after the following, as the app makes one: the bus has the follower's match rule
    // by the time it answers.
    ASSERT_EQ(portalPrefersDark(bus, 2000), false);

    announce("org.freedesktop.appearance", "color-scheme", 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 1; }, 5000));
    announce("org.freedesktop.appearance", "accent-color", 1);
    announce("org.gnome.desktop.interface", "color-scheme", 1);
    announce("org.freedesktop.appearance", "color-scheme", 2);
    announce("org.freedesktop.appearance", "color-scheme", 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() >= 3; }, 5000));
    EXPECT_EQ(told, (QList<bool>{true, false, false}));
    EXPECT_TRUE(toldAfter.isEmpty());
}

#include "AppearanceTest.moc"
