/*
 * Builds the welcome window under X11, KDE, sway and GNOME session settings and checks that its
 * key signs, row texts, note and lines to copy follow both the session and the prefs. The session
 * object comes first in each case, then the prefs, then the view built from them. Expected wording
 * goes through localize, so the same checks serve the English and the Turkish run. Pictures are
 * taken once the window is shown and laid out, and the same window is then checked for
 * readability.
 */
#include "settings/WelcomeView.h"

#include "core/Prefs.h"
#include "core/Texts.h"

#include "settings/WaylandKeys.h"

#include "support/English.h"
#include "support/SessionEnvironment.h"
#include "support/TextFit.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// The bool parameter is the language: false runs a test in English, true in Turkish.
class WelcomeViewTest : public kestrove::testing::InEachLanguage {};

} // namespace

TEST_P(WelcomeViewTest, ShowsTheKeysAsSetAndReturnCloses)
{
    const auto session = kestrove::testing::SessionEnvironment::x11();
    Prefs prefs;
    prefs.fileKey = FileKey::shift;
    prefs.quickKeys = QuickKeys::off;
    // Declared before the view because the view's callback holds a reference to it.
    int closed = 0;
    WelcomeView view(prefs, [&] { ++closed; });
    EXPECT_EQ(view.fileKeySign(), QStringLiteral("Shift"));
    EXPECT_EQ(view.quickKeysSign(), localize("Off"));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    const QString folder = QStringLiteral(KESTROVE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    view.adjustSize();
    // The language is part of the file name, so the second run doesn't overwrite the first one's
    // picture.
    view.grab().save(folder + (GetParam() ? QStringLiteral("/welcome-tr.png") : QStringLiteral("/welcome-en.png")));
    kestrove::testing::expectReadable(view, "welcome");
    QTest::keyClick(&view, Qt::Key_Return);
    // Exactly one call: a Return handled twice would count 2 and fail here.
    EXPECT_EQ(closed, 1);

    // The second window is built from the changed prefs and has the wide "Ctrl+Alt" sign that the
    // alignment check below needs.
    prefs.fileKey = FileKey::control;
    prefs.quickKeys = QuickKeys::controlOption;
    WelcomeView other(prefs, [] {});
    EXPECT_EQ(other.fileKeySign(), QStringLiteral("Ctrl"));
    EXPECT_EQ(other.quickKeysSign(), QStringLiteral("Ctrl+Alt"));
    // A wide key doesn't push its row's text further right than the others'.
    other.show();
    // Lets the event loop run so the layout settles before positions are read.
    QTest::qWait(20);
    QList<int> starts;
    // The labels are found by their translated text, and mapTo gives each left edge in the
    // window's own coordinates, whatever widget the label sits in.
    for (const char* heading : {"Work on a file", "Open quick tools", "Your files stay on your computer"})
        for (const QLabel* label : other.findChildren<QLabel*>())
            if (label->text() == localize(heading)) starts << label->mapTo(&other, QPoint()).x();
    // Guards the indexing below: a heading missing or shown twice changes the count and ends the
    // test here.
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(starts[1], starts[0]);
    EXPECT_EQ(starts[2], starts[0]);
    EXPECT_EQ(other.waylandNote(), nullptr);
    EXPECT_EQ(other.bindingLines(), nullptr);
}

namespace {

// The label's whole text must match, not a part of it. A label counts as visible only once its
// window is shown, so call show() on the view first.
bool showsText(const QWidget& view, const QString& text)
{
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->text() == text && label->isVisible()) return true;
    return false;
}

} // namespace

TEST_P(WelcomeViewTest, OnAWaylandDesktopShowsTheChordsAndWhereToAddThem)
{
    Prefs prefs;
    prefs.fileKey = FileKey::control;
    {
        // Lives in a block of its own, so this session and its view are gone before the sway
        // session is made.
        const auto session = kestrove::testing::SessionEnvironment::kde();
        WelcomeView view(prefs, [] {});
        view.show();
        EXPECT_EQ(view.fileKeySign(), QStringLiteral("Ctrl+Alt+Z"));
        // quickKeys is still at its default here; only the file key was changed.
        EXPECT_EQ(view.quickKeysSign(), QStringLiteral("Alt+Super+X"));
        ASSERT_NE(view.waylandNote(), nullptr);
        EXPECT_TRUE(view.waylandNote()->text().contains(QStringLiteral("KDE Plasma")));
        // The KDE case has a note but nothing to copy, so there is no lines widget at all.
        EXPECT_EQ(view.bindingLines(), nullptr);
        EXPECT_TRUE(showsText(view, localize("Start dragging it, press these keys, then drop it on a slice.")));
        EXPECT_TRUE(showsText(view, localize("Press these keys, then click a slice.")));
    }

    const auto session = kestrove::testing::SessionEnvironment::sway();
    prefs.quickKeys = QuickKeys::off;
    WelcomeView view(prefs, [] {});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.fileKeySign(), QStringLiteral("Ctrl+Alt+Z"));
    // The quick dial is off: nothing to press, and its row says as much as on X11.
    EXPECT_EQ(view.quickKeysSign(), localize("Off"));
    EXPECT_TRUE(showsText(view, localize("Hold these keys, point at a slice, then let go.")));
    ASSERT_NE(view.bindingLines(), nullptr);
    const QString lines = view.bindingLines()->lines();
    // Mod1 is sway's name for Alt, so this is the same chord as the Ctrl+Alt+Z sign above.
    EXPECT_TRUE(lines.startsWith(QStringLiteral("bindsym Ctrl+Mod1+z exec dbus-send "))) << lines.toStdString();
    // A line break would mean a second binding, for the quick dial that is off.
    EXPECT_FALSE(lines.contains(u'\n'));
    // Sized as the app sizes its welcome window: taller than the test screen lets adjustSize go.
    view.setFixedSize(view.sizeHint());
    QTest::qWait(50);
    const QString folder = QStringLiteral(KESTROVE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    view.grab().save(folder +
                     (GetParam() ? QStringLiteral("/welcome-sway-tr.png") : QStringLiteral("/welcome-sway-en.png")));
    kestrove::testing::expectReadable(view, "welcome on sway");

    // Emptied first, so that the text found afterwards can only come from this click and not from
    // an earlier test or language run.
    QGuiApplication::clipboard()->clear();
    QPushButton* copy = view.bindingLines()->copyButton();
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), lines);
    EXPECT_EQ(copy->text(), localize("Copied"));
}

// On GNOME the one step is to turn on the app's Shell extension: the note says how, and the
// command is there to copy, the whole of it readable in both languages.
TEST_P(WelcomeViewTest, OnGnomeSaysTheOneStepAndShowsTheCommand)
{
    const kestrove::testing::SessionEnvironment session(
        {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "GNOME"}});
    Prefs prefs;
    prefs.quickKeys = QuickKeys::controlOption;
    WelcomeView view(prefs, [] {});
    view.setFixedSize(view.sizeHint());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.fileKeySign(), QStringLiteral("Alt+Z"));
    EXPECT_EQ(view.quickKeysSign(), QStringLiteral("Ctrl+Alt+X"));
    EXPECT_TRUE(showsText(view, localize("Press these keys, then click a slice.")));
    ASSERT_NE(view.waylandNote(), nullptr);
    const QString note = view.waylandNote()->text();
    EXPECT_TRUE(note.startsWith(localize("Kestrove's GNOME Shell extension opens the dials. Once only: log out and "
                                         "back in, then turn on Kestrove in the Extensions app or run the command "
                                         "shown.")))
        << note.toStdString();
    // The file key was left at its default, which gives Alt+Z; the note has to name that chord as
    // well as the step.
    EXPECT_TRUE(note.contains(QStringLiteral("Alt+Z"))) << note.toStdString();
    // A "%@" left in the text would be a placeholder that was never filled in.
    EXPECT_FALSE(note.contains(QStringLiteral("%@"))) << note.toStdString();
    ASSERT_NE(view.bindingLines(), nullptr);
    // Compared whole: both dials are on, yet there is one command, since it enables the extension
    // instead of binding each chord.
    EXPECT_EQ(view.bindingLines()->lines(), QStringLiteral("gnome-extensions enable dial@kestrove.org"));
    QTest::qWait(50);
    const QString folder = QStringLiteral(KESTROVE_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    view.grab().save(folder +
                     (GetParam() ? QStringLiteral("/welcome-gnome-tr.png") : QStringLiteral("/welcome-gnome-en.png")));
    kestrove::testing::expectReadable(view, "welcome on GNOME");

    QGuiApplication::clipboard()->clear();
    QPushButton* copy = view.bindingLines()->copyButton();
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("gnome-extensions enable dial@kestrove.org"));
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, WelcomeViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& language) {
                             // Becomes the end of the test's name, as in
                             // InBothLanguages/WelcomeViewTest.ShowsTheKeysAsSetAndReturnCloses/Turkish.
                             return language.param ? "Turkish" : "English";
                         });
