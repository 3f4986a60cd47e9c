// The Keys tab and the welcome window as a Wayland session shows them, on a real X server with
// a window manager (the app's windows go through XWayland there): pictures in both languages,
// written to the build folder's screenshots/ for a person to look at, every text in them whole
// and readable.

#include "settings/SettingsView.h"
#include "settings/WaylandKeys.h"
#include "settings/WelcomeView.h"

#include "SettingsFixtures.h"
#include "settings/KeysPane.h"
#include "settings/SettingsControls.h"

#include "support/ChildRun.h"
#include "support/TestServers.h"
#include "support/WindowOnScreen.h"

#include <QAbstractButton>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

using namespace kestrove;

namespace {

using kestrove::testing::shootWindow;
using kestrove::testing::shotFolder;

class WaylandKeysPictures : public test::SettingsFile {
protected:
    // In the child: the Keys tab, scrolled to the chords, and the welcome window, in both
    // languages, named "<what>-<session>-<language>.png".
    void takeAll(const QString& session, bool lines)
    {
        QDir().mkpath(shotFolder());
        change([](Prefs& p) { p.quickKeys = QuickKeys::controlOption; });
        for (const char* language : {"en", "tr"}) {
            change([&](Prefs& p) {
                p.language = qstrcmp(language, "tr") == 0 ? AppLanguage::turkish : AppLanguage::english;
            });
            SettingsView window(*settings, ports, nullptr);
            window.present();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QAbstractButton* keysTab = window.tabButton(SettingsTab::keys);
            QTest::mouseClick(keysTab, Qt::LeftButton, {}, keysTab->rect().center());
            ASSERT_EQ(window.tab(), SettingsTab::keys);
            auto* pane = window.findChild<KeysPane*>();
            ASSERT_NE(pane, nullptr);
            ASSERT_NE(pane->waylandGroup(), nullptr);
            EXPECT_EQ(pane->bindingLines() != nullptr, lines);
            EXPECT_EQ(pane->fileChordLabel()->text(), QStringLiteral("Alt+Z"));
            EXPECT_EQ(pane->quickChordLabel()->text(), QStringLiteral("Ctrl+Alt+X"));
            // Scrolled to the chords, as a user would to read them.
            if (auto* scroll = window.findChild<QScrollArea*>()) {
                QWidget* last = pane->bindingLines();
                if (!last) last = pane->waylandGroup();
                scroll->ensureWidgetVisible(last);
            }
            shootWindow(window, QStringLiteral("settings-keys-%1-%2").arg(session, QString::fromLatin1(language)));

            WelcomeView welcome(settings->prefs(), [] {});
            welcome.setFixedSize(welcome.sizeHint());
            welcome.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&welcome));
            EXPECT_EQ(welcome.fileKeySign(), QStringLiteral("Alt+Z"));
            EXPECT_EQ(welcome.bindingLines() != nullptr, lines);
            shootWindow(welcome, QStringLiteral("welcome-%1-x11-%2").arg(session, QString::fromLatin1(language)));
        }
    }

    // In the parent: the same test again in a child on a private X server with openbox, with
    // what the session tells the programs it starts; the windows themselves are X11 ones.
    void runUnder(const QString& session, const QList<std::pair<QString, QString>>& variables)
    {
        kestrove::testing::XServer server(true);
        REQUIRE_RUNNING(server);
        QProcessEnvironment env = server.environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const char* name :
             {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE", "KDE_FULL_SESSION"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        for (const auto& [name, value] : variables) env.insert(name, value);
        const auto child = childrun::runChild(env);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
        for (const char* language : {"en", "tr"})
            for (const QString& name :
                 {QStringLiteral("settings-keys-") + session, QStringLiteral("welcome-%1-x11").arg(session)})
                EXPECT_TRUE(QFile::exists(
                    QDir(shotFolder()).filePath(QStringLiteral("%1-%2.png").arg(name, QLatin1String(language)))));
    }
};

TEST_F(WaylandKeysPictures, KeysTabAndWelcomeOnSwayInBothLanguages)
{
    if (childrun::inChild()) return takeAll(QStringLiteral("sway"), true);
    runUnder(QStringLiteral("sway"),
             {{QStringLiteral("SWAYSOCK"), QStringLiteral("/run/user/1000/sway-ipc.1000.1.sock")}});
}

TEST_F(WaylandKeysPictures, KeysTabAndWelcomeOnKdePlasmaInBothLanguages)
{
    if (childrun::inChild()) return takeAll(QStringLiteral("kde"), false);
    runUnder(QStringLiteral("kde"), {{QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE")}});
}

TEST_F(WaylandKeysPictures, KeysTabAndWelcomeOnGnomeInBothLanguages)
{
    if (childrun::inChild()) return takeAll(QStringLiteral("gnome"), true);
    runUnder(QStringLiteral("gnome"), {{QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME")}});
}

} // namespace
