// The raw button presses of the X server as the app's click mode and panels watch them: a click
// as short as a touchpad's tap, made by another program (xdotool) over no window of ours, is
// seen with its button and the pointer's place; nothing is seen once the watch has gone.

#include "platform/x11/ButtonPresses.h"

#include "support/TestServers.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

using kestrove::testing::waitUntil;
using kestrove::testing::XServer;

namespace kestrove::platform {
namespace {

struct Press {
    int button;
    QPoint where;
};

TEST(ButtonPresses, AShortClickAnywhereIsSeenWithItsButtonAndPlace)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) << "xdotool is not installed";
    const XServer server(XServer::Options{QStringLiteral("640x480x24"), false, {}});
    REQUIRE_RUNNING(server);
    const auto xdotool = [&](const QStringList& arguments) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), server.display());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(p.waitForFinished(10000));
        ASSERT_EQ(p.exitCode(), 0);
    };

    std::unique_ptr<ButtonPresses> presses = ButtonPresses::watch(server.displayName());
    ASSERT_TRUE(presses);
    QList<Press> seen;
    QObject::connect(presses.get(), &ButtonPresses::pressed, [&](int button, QPoint where) {
        seen << Press{button, where};
    });
    const auto settle = [&](qsizetype count) {
        return waitUntil([&] {
            QCoreApplication::processEvents();
            return seen.size() >= count;
        });
    };

    // Pressed and let go at once: far shorter than any tick of the app.
    xdotool({"mousemove", "300", "200", "mousedown", "1", "mouseup", "1"});
    ASSERT_TRUE(settle(1)) << "the short click was not seen";
    EXPECT_EQ(seen[0].button, 1);
    EXPECT_EQ(seen[0].where, QPoint(300, 200));
    xdotool({"mousemove", "20", "30", "click", "3"});
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(seen[1].button, 3);
    EXPECT_EQ(seen[1].where, QPoint(20, 30));

    presses.reset();
    xdotool({"click", "1"});
    QCoreApplication::processEvents();
    EXPECT_FALSE(settle(3)) << "a press was reported after the watch had gone";
}

} // namespace
} // namespace kestrove::platform
