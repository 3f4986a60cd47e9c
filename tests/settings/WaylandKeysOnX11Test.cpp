// The Keys tab and the welcome window as a sway session shows them, on a real X server with a
// window manager (the app's windows go through XWayland there): pictures in both languages,
// written to the build folder's screenshots/ for a person to look at.

#include "settings/SettingsWindow.h"
#include "settings/WaylandKeys.h"
#include "settings/WelcomeView.h"

#include "SettingsFixtures.h"
#include "settings/KeysPane.h"

#include "support/ChildRun.h"
#include "support/TestServers.h"
#include "support/TextFit.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

using namespace kestrove;

namespace {

QString shotFolder() { return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("screenshots")); }

void shoot(QWidget& window, const QString& name)
{
    QTest::qWait(150); // the window manager's frame and the last paint
    const QRect frame = window.frameGeometry();
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    ASSERT_TRUE(shot.save(QDir(shotFolder()).filePath(name + QStringLiteral(".png"))));
    kestrove::testing::expectReadable(window, name.toStdString());
}

class WaylandKeysPictures : public test::SettingsFile {};

TEST_F(WaylandKeysPictures, KeysTabAndWelcomeOnSwayInBothLanguages)
{
    if (childrun::inChild()) {
        QDir().mkpath(shotFolder());
        change([](Prefs& p) { p.quickKeys = QuickKeys::controlOption; });
        for (const char* language : {"en", "tr"}) {
            change([&](Prefs& p) { p.language = qstrcmp(language, "tr") == 0 ? AppLanguage::turkish : AppLanguage::english; });
            SettingsWindow window(*settings, ports, nullptr);
            window.present();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QAbstractButton* keysTab = window.tabButton(SettingsTab::keys);
            QTest::mouseClick(keysTab, Qt::LeftButton, {}, keysTab->rect().center());
            ASSERT_EQ(window.tab(), SettingsTab::keys);
            auto* pane = window.findChild<KeysPane*>();
            ASSERT_NE(pane, nullptr);
            ASSERT_NE(pane->bindingLines(), nullptr);
            EXPECT_EQ(pane->fileChordLabel()->text(), QStringLiteral("Alt+Z"));
            EXPECT_EQ(pane->quickChordLabel()->text(), QStringLiteral("Ctrl+Alt+X"));
            // Scrolled to the lines, as a user would to read them.
            if (auto* scroll = window.findChild<QScrollArea*>()) scroll->ensureWidgetVisible(pane->bindingLines());
            shoot(window, QStringLiteral("settings-keys-sway-%1").arg(QString::fromLatin1(language)));

            WelcomeView welcome(settings->prefs(), [] {});
            welcome.setFixedSize(welcome.sizeHint());
            welcome.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome));
            EXPECT_EQ(welcome.fileKeySign(), QStringLiteral("Alt+Z"));
            shoot(welcome, QStringLiteral("welcome-sway-x11-%1").arg(QString::fromLatin1(language)));
        }
        return;
    }
    kestrove::testing::XServer server(true);
    REQUIRE_RUNNING(server);
    QProcessEnvironment env = server.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // What sway tells the programs it starts; the windows themselves are X11 ones.
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("SWAYSOCK"), QStringLiteral("/run/user/1000/sway-ipc.1000.1.sock"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    env.remove(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE"));
    const auto child = childrun::runChild(env);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
    for (const char* language : {"en", "tr"})
        for (const char* name : {"settings-keys-sway", "welcome-sway-x11"})
            EXPECT_TRUE(QFile::exists(
                QDir(shotFolder()).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), QLatin1String(language)))));
}

} // namespace
