#include "platform/dbus/Appearance.h"

#include "support/TestServers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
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
    void servePortal()
    {
        QDBusConnection bus = bus_.connect();
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService("org.freedesktop.portal.Desktop"));
        ASSERT_TRUE(bus.registerObject("/org/freedesktop/portal/desktop", &portal_, QDBusConnection::ExportAllSlots));
    }
    QDBusConnection client() { return bus_.connect(); }

    FakePortal portal_;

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

#include "AppearanceTest.moc"
