// The settings window in the running shell on a real X server with a window manager: the tray's
// Settings… opens it, a shortcut recorded in it with real key presses fires, one another
// program holds is refused, and a size chosen in it is the size of the next dial.

#include "app/AppDelegate.h"
#include "app/DialPanel.h"
#include "core/Modifiers.h"
#include "core/Settings.h"
#include "settings/KeysPane.h"
#include "settings/LookPane.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsView.h"
#include "support/AppHome.h"

#include "platform/TestX11.h"
#include "support/ChildRun.h"

#include <QAction>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

QProcessEnvironment xdotoolEnvironment()
{
    return QProcessEnvironment::systemEnvironment();
}

bool xdotool(const QStringList& arguments)
{
    QProcess p;
    p.setProcessEnvironment(xdotoolEnvironment());
    p.start(QStringLiteral("xdotool"), arguments);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// Another program's grab of a key with Ctrl and Alt, as a desktop's shortcut daemon holds one.
struct OtherGrab {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    OtherGrab(quint8 keycode)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        for (uint16_t lock : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)})
            xcb_grab_key(c, 1, root, uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | lock), keycode,
                         XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_flush(c);
        xcb_aux_sync(c);
    }
    ~OtherGrab() { xcb_disconnect(c); }
    static void xcb_aux_sync(xcb_connection_t* c)
    {
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
};

void runInShell()
{
    AppDelegate delegate;
    delegate.start();
    for (QAction* action : delegate.statusMenu().actions())
        if (action->text() == QStringLiteral("Settings…")) action->trigger();
    SettingsView* window = delegate.settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000));

    // A shortcut recorded from real key presses, with the recorder's own keyboard grab.
    QTest::mouseClick(window->tabButton(SettingsTab::keys), Qt::LeftButton);
    auto* keys = qobject_cast<KeysPane*>(window->pane());
    ASSERT_NE(keys, nullptr);
    Recorder* quick = keys->recorder(HotAction::quickDial);
    QTest::mouseClick(quick->button(), Qt::LeftButton);
    ASSERT_TRUE(quick->recording());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !quick->recording(); }, 5000));
    const HotKey stored = Settings::shared().prefs().hotKeys.value(QStringLiteral("quickDial"));
    EXPECT_EQ(stored.code, 0x28);
    EXPECT_EQ(stored.flags, modifier::control | modifier::option);
    EXPECT_EQ(stored.label, QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(delegate.dispatch().takenKeys().isEmpty());

    // It fires: the quick dial opens at the pointer, waiting for a click.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.panel().isVisible(); }, 5000));
    // Pressed again, it closes the dial that waits for a click.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate.panel().isVisible(); }, 5000));

    // Ctrl+Alt+J held by another program: stored, and its row says another app uses it.
    OtherGrab other(44);
    window->present();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, 5000));
    Recorder* clipboard = keys->recorder(HotAction::clipboard);
    QTest::mouseClick(clipboard->button(), Qt::LeftButton);
    ASSERT_TRUE(clipboard->recording());
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+j")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard->recording(); }, 5000));
    EXPECT_EQ(Settings::shared().prefs().hotKeys.value(QStringLiteral("clipboard")).label,
              QStringLiteral("Ctrl+Alt+J"));
    EXPECT_EQ(delegate.dispatch().takenKeys(), QList<HotAction>{HotAction::clipboard});
    EXPECT_EQ(keys->shortcutRow(HotAction::clipboard)->detailText(), QStringLiteral("Another app already uses this."));
    // The app's own shortcut is back after recording.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.panel().isVisible(); }, 5000));
    // Pressed again, it closes the dial that waits for a click.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !delegate.panel().isVisible(); }, 5000));

    // The size chosen on the Look tab is the size of the next dial.
    QTest::mouseClick(window->tabButton(SettingsTab::look), Qt::LeftButton);
    auto* look = qobject_cast<LookPane*>(window->pane());
    ASSERT_NE(look, nullptr);
    look->sizeSlider()->setFocus();
    QTest::keyClick(look->sizeSlider(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(Settings::shared().prefs().size, 1.4);
    delegate.dispatch().dial().openQuickDial();
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.panel().isVisible(); }, 5000));
    EXPECT_EQ(delegate.panel().width(), 644);
    delegate.dispatch().dial().cancelDial();

    delegate.stop();
}

} // namespace

TEST(SettingsOnX11, RecordedShortcutsFireAndTheSizeReachesTheNextDial)
{
    if (childrun::inChild()) {
        runInShell();
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_FAIL() << "xdotool is not installed";
    test::XServer server(true);
    ASSERT_TRUE(server.unavailable().isEmpty()) << server.unavailable().toStdString();
    QTemporaryDir home;
    const QProcessEnvironment env = kestrove::testing::appEnvironment(home, server.display());
    const auto child = childrun::runChild(env);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << child.output.toStdString();
}
