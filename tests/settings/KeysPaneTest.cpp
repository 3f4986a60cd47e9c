/*
 * Records, refuses and clears shortcuts in the keys pane as a user would, with mouse and key
 * events, and checks the settings file after each step. A Recorder takes the next key combination;
 * while it listens, the app's own shortcuts are paused through the ports object, which also tells
 * the pane which shortcuts another program holds. A clash inside the app is refused, while one
 * with another program is stored and marked on its row. The last test builds the pane under
 * several desktop sessions and checks the Wayland chords and the lines offered for copying.
 */
#include "settings/KeysPane.h"

#include "SettingsFixtures.h"
#include "core/Modifiers.h"
#include "settings/SettingsControls.h"
#include "settings/WaylandKeys.h"

#include "support/SessionEnvironment.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

using namespace kestrove;

namespace {

// Codes as a HotKey stores them; they are not Qt::Key values, so a recorded press has to be
// translated.
constexpr quint16 codeK = 0x28;
constexpr quint16 codeF5 = 0x60;

class KeysPaneAsUsed : public test::SettingsFile {
protected:
    // Builds a new pane each time. The pane takes in the preferences and the desktop session as it
    // is built, so tests set both up first.
    void open()
    {
        pane = std::make_unique<KeysPane>(*settings, ports);
        pane->resize(396, 700);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    Recorder* recorder(HotAction action) const { return pane->recorder(action); }
    // Also checks that the click took effect, so a later key press that is ignored can't be blamed
    // on a recording that never began.
    void startRecording(HotAction action)
    {
        QPushButton* b = recorder(action)->button();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        ASSERT_TRUE(recorder(action)->recording());
        ASSERT_EQ(b->text(), QStringLiteral("Press keys…"));
    }
    // The key goes to the Recorder itself, not to the button that started the recording.
    void press(HotAction action, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(recorder(action), key, modifiers);
    }
    // Reads the settings file, not the pane, and gives nothing for an action without a shortcut.
    std::optional<HotKey> stored(HotAction action) const
    {
        const auto keys = reread().hotKeys;
        const auto it = keys.constFind(caseName(action));
        return it == keys.constEnd() ? std::nullopt : std::optional(*it);
    }

    std::unique_ptr<KeysPane> pane;
};

TEST_F(KeysPaneAsUsed, RecordingTakesTheNextCombinationWhileTheAppsOwnShortcutsAreLetGo)
{
    open();
    EXPECT_EQ(recorder(HotAction::clipboard)->button()->text(), QStringLiteral("Add"));
    EXPECT_FALSE(recorder(HotAction::clipboard)->deleteButton()->isVisible());
    startRecording(HotAction::clipboard);
    // Pausing comes first: a combination the app already uses would otherwise set off its action
    // instead of reaching the recorder.
    EXPECT_EQ(ports.pauses, QList<bool>{true});
    // K alone and Shift+K are refused; recording goes on.
    press(HotAction::clipboard, Qt::Key_K);
    // A letter needs a modifier other than Shift, since these two presses are ordinary typing.
    press(HotAction::clipboard, Qt::Key_K, Qt::ShiftModifier);
    EXPECT_TRUE(recorder(HotAction::clipboard)->recording());
    EXPECT_FALSE(stored(HotAction::clipboard));
    press(HotAction::clipboard, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder(HotAction::clipboard)->recording());
    // Resumed exactly once, after the accepted press; the two refused ones added nothing to the
    // list.
    EXPECT_EQ(ports.pauses, (QList<bool>{true, false}));
    const auto key = stored(HotAction::clipboard);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->code, codeK);
    // Alt is stored as option and, as other tests here show, Super as command.
    EXPECT_EQ(key->flags, modifier::control | modifier::option);
    EXPECT_EQ(key->label, QStringLiteral("Ctrl+Alt+K"));
    EXPECT_EQ(recorder(HotAction::clipboard)->button()->text(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(recorder(HotAction::clipboard)->deleteButton()->isVisible());
}

TEST_F(KeysPaneAsUsed, WhatEachPressStores)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<HotKey> result; // none: recording goes on, nothing stored
    };
    // A function key may stand alone or with Shift, while K needs more than Shift. Esc ends a
    // recording just when pressed alone: with Shift it neither ends it nor gets stored. A modifier
    // key by itself is the start of a combination, so the recorder waits for the rest.
    const Case cases[] = {
        {Qt::Key_F5, {}, HotKey(codeF5, 0, QStringLiteral("F5"))},
        {Qt::Key_F5, Qt::ShiftModifier, HotKey(codeF5, modifier::shift, QStringLiteral("F5"))},
        {Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier,
         HotKey(codeK, modifier::command | modifier::shift, QStringLiteral("K"))},
        {Qt::Key_Escape, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt}, // still being held
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(QTest::toString(QKeySequence(c.key | c.modifiers)));
        // Without this, a row that expects nothing stored would find the shortcut of the row
        // before.
        change([](Prefs& p) { p.hotKeys.clear(); });
        startRecording(HotAction::focus);
        press(HotAction::focus, c.key, c.modifiers);
        EXPECT_EQ(stored(HotAction::focus), c.result);
        // The two outcomes go together: a stored shortcut ends the recording, a refused press
        // leaves it running.
        EXPECT_EQ(recorder(HotAction::focus)->recording(), !c.result);
        // Refused rows leave the recorder listening, and startRecording() for the next row counts
        // on it being idle.
        recorder(HotAction::focus)->stopRecording();
    }
}

TEST_F(KeysPaneAsUsed, EscEndsRecordingAndTheDeleteButtonClears)
{
    change([](Prefs& p) {
        p.hotKeys.insert(QStringLiteral("focus"), HotKey(codeK, modifier::control, QStringLiteral("K")));
    });
    open();
    startRecording(HotAction::focus);
    // Hidden while recording, although a shortcut is stored.
    EXPECT_FALSE(recorder(HotAction::focus)->deleteButton()->isVisible());
    press(HotAction::focus, Qt::Key_Escape);
    EXPECT_FALSE(recorder(HotAction::focus)->recording());
    // Esc gives up the recording, not the shortcut that was there before.
    EXPECT_TRUE(stored(HotAction::focus));

    QPushButton* del = recorder(HotAction::focus)->deleteButton();
    QTest::mouseClick(del, Qt::LeftButton, {}, del->rect().center());
    EXPECT_FALSE(stored(HotAction::focus));
    EXPECT_FALSE(recorder(HotAction::focus)->deleteButton()->isVisible());
}

TEST_F(KeysPaneAsUsed, AClashWithAnotherActionIsRefusedAndOneAnotherProgramHoldsIsStoredAndMarked)
{
    change([](Prefs& p) {
        p.hotKeys.insert(QStringLiteral("quickDial"),
                         HotKey(codeK, modifier::option | modifier::command, QStringLiteral("Alt+Super+K")));
    });
    open();
    // The help text is the group's normal note. A clash replaces it, and the next accepted
    // shortcut must bring it back.
    const QString help = pane->shortcutsGroup()->noteText();
    startRecording(HotAction::clipboard);
    press(HotAction::clipboard, Qt::Key_K, Qt::AltModifier | Qt::MetaModifier);
    // Key and modifiers both equal those of quickDial, so nothing is written for the clipboard;
    // the note names the action that has them.
    EXPECT_FALSE(stored(HotAction::clipboard));
    EXPECT_EQ(pane->shortcutsGroup()->noteText(), QStringLiteral("Alt+Super+K is already used for Quick tools."));

    // Its own shortcut again is no clash; the same key with other modifiers is none either.
    startRecording(HotAction::quickDial);
    press(HotAction::quickDial, Qt::Key_K, Qt::AltModifier | Qt::MetaModifier);
    EXPECT_EQ(pane->shortcutsGroup()->noteText(), help);
    startRecording(HotAction::clipboard);
    // Differs from the shortcut of quickDial in the modifiers alone, which is enough to be
    // accepted.
    press(HotAction::clipboard, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(stored(HotAction::clipboard));

    // A combination another program holds is stored; the shell's registration finds it taken
    // once recording ends, and the row says so.
    ports.taken = {HotAction::screenshot};
    startRecording(HotAction::screenshot);
    press(HotAction::screenshot, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_TRUE(stored(HotAction::screenshot));
    // The warning belongs to the one shortcut, so it goes on its row and the group's note stays as
    // it was.
    EXPECT_EQ(pane->shortcutsGroup()->noteText(), help);
    EXPECT_EQ(pane->shortcutRow(HotAction::screenshot)->detailText(), QStringLiteral("Another app already uses this."));
}

TEST_F(KeysPaneAsUsed, RefusalsOfTheShellAndThePickersShow)
{
    change([](Prefs& p) {
        p.hotKeys.insert(QStringLiteral("focus"), HotKey(codeK, modifier::control, QStringLiteral("Ctrl+K")));
    });
    ports.taken = {HotAction::focus, HotAction::screenshot}; // screenshot has none stored: not marked
    open();
    EXPECT_EQ(pane->shortcutRow(HotAction::focus)->detailText(), QStringLiteral("Another app already uses this."));
    EXPECT_EQ(pane->shortcutRow(HotAction::screenshot)->detailText(), QString());

    EXPECT_EQ(pane->fileKeyGroup()->noteText(), QString());
    // Setting the index from code doesn't emit activated(), which Qt sends for a choice made by
    // the user, so the signal is emitted by hand.
    pane->fileKeyPicker()->setCurrentIndex(int(FileKey::shift));
    Q_EMIT pane->fileKeyPicker()->activated(int(FileKey::shift));
    EXPECT_EQ(reread().fileKey, FileKey::shift);
    EXPECT_FALSE(pane->fileKeyGroup()->noteText().isEmpty());
    // The picker isn't moved first, so the stored value has to come from the signal's argument.
    Q_EMIT pane->quickKeysPicker()->activated(int(QuickKeys::off));
    EXPECT_EQ(reread().quickKeys, QuickKeys::off);
}

// Under Wayland the compositor fires the dials, with chords the pane names; sway's lines and
// the command that turns on the GNOME Shell extension are there to copy, and follow the keys
// picked.
TEST_F(KeysPaneAsUsed, OnAWaylandDesktopShowsTheChordsAndTheLinesToAdd)
{
    {
        // The session must be in place before open(), because the pane decides while it is built
        // whether to have a Wayland group. Each block holds its session until its end.
        const auto session = kestrove::testing::SessionEnvironment::x11();
        open();
        EXPECT_EQ(pane->waylandGroup(), nullptr);
    }
    {
        // Wayland alone isn't enough: on a desktop the pane has no instructions for, the group is
        // left out.
        const kestrove::testing::SessionEnvironment other(
            {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "XFCE"}});
        open();
        EXPECT_EQ(pane->waylandGroup(), nullptr);
    }
    {
        const kestrove::testing::SessionEnvironment gnome(
            {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_CURRENT_DESKTOP", "GNOME"}});
        open();
        ASSERT_NE(pane->waylandGroup(), nullptr);
        EXPECT_EQ(pane->fileChordLabel()->text(), QStringLiteral("Alt+Z"));
        EXPECT_EQ(pane->quickChordLabel()->text(), QStringLiteral("Alt+Super+X"));
        ASSERT_NE(pane->bindingLines(), nullptr);
        EXPECT_EQ(pane->bindingLines()->lines(), QStringLiteral("gnome-extensions enable dial@kestrove.org"));
        EXPECT_TRUE(pane->waylandGroup()->noteText().contains(QStringLiteral("Extensions app")));
        // The file key picked is the one GNOME 46 sees held, and the chord the one 43 to 45 take.
        pane->fileKeyPicker()->setFocus();
        // End jumps to the last entry of the picker, which is Ctrl.
        QTest::keyClick(pane->fileKeyPicker(), Qt::Key_End);
        ASSERT_EQ(reread().fileKey, FileKey::control);
        // The chosen key joins Alt in the chord instead of replacing it.
        EXPECT_EQ(pane->fileChordLabel()->text(), QStringLiteral("Ctrl+Alt+Z"));
        const QString note = pane->waylandGroup()->noteText();
        EXPECT_TRUE(note.contains(QStringLiteral("press Ctrl+Alt+Z while dragging"))) << note.toStdString();
        EXPECT_TRUE(note.contains(QStringLiteral("holding Ctrl is enough"))) << note.toStdString();
        // Emptied first, so that text left from earlier can't pass for a successful copy.
        QGuiApplication::clipboard()->clear();
        QPushButton* copy = pane->bindingLines()->copyButton();
        QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("gnome-extensions enable dial@kestrove.org"));
        // The settings carry over to the blocks below, which expect Alt+Z again.
        change([](Prefs& p) { p.fileKey = FileKey::option; });
    }
    {
        const auto session = kestrove::testing::SessionEnvironment::kde();
        open();
        ASSERT_NE(pane->waylandGroup(), nullptr);
        EXPECT_EQ(pane->fileChordLabel()->text(), QStringLiteral("Alt+Z"));
        EXPECT_EQ(pane->quickChordLabel()->text(), QStringLiteral("Alt+Super+X"));
        // Plasma gets the chords and a note but no lines to copy, so code that uses bindingLines()
        // must expect null even when the group exists.
        EXPECT_EQ(pane->bindingLines(), nullptr);
        EXPECT_TRUE(pane->waylandGroup()->noteText().contains(QStringLiteral("KDE Plasma")));
    }

    // Not in a block of its own, so this session lasts to the end of the test.
    const auto session = kestrove::testing::SessionEnvironment::sway();
    open();
    ASSERT_NE(pane->bindingLines(), nullptr);
    // Asks the pane each time instead of keeping the text, because the lines change with the keys
    // picked below.
    const auto lines = [&] { return pane->bindingLines()->lines().split(u'\n'); };
    ASSERT_EQ(lines().size(), 2);
    // The same chord in sway's names: Mod1 is Alt and Mod4 is Super, so Alt+Super+X becomes
    // Mod4+Mod1+x.
    EXPECT_TRUE(lines()[0].startsWith(QStringLiteral("bindsym Mod1+z exec dbus-send "))) << lines()[0].toStdString();
    // The last argument tells the two dials apart: files for the file dial, tools for the quick
    // one.
    EXPECT_TRUE(lines()[0].endsWith(QStringLiteral("string:files")));
    EXPECT_TRUE(lines()[1].startsWith(QStringLiteral("bindsym Mod4+Mod1+x exec dbus-send ")))
        << lines()[1].toStdString();
    EXPECT_TRUE(lines()[1].endsWith(QStringLiteral("string:tools")));
    EXPECT_TRUE(pane->waylandGroup()->noteText().contains(QStringLiteral("sway")));

    // Shift as the file key (the next in the list), the quick keys off (the last).
    pane->fileKeyPicker()->setFocus();
    QTest::keyClick(pane->fileKeyPicker(), Qt::Key_Down);
    ASSERT_EQ(reread().fileKey, FileKey::shift);
    QTest::keyClick(pane->quickKeysPicker(), Qt::Key_End);
    ASSERT_EQ(reread().quickKeys, QuickKeys::off);
    // Label and sway line have to change together; Shift gives Alt+Shift+Z here and Mod1+Shift+z
    // below.
    EXPECT_EQ(pane->fileChordLabel()->text(), QStringLiteral("Alt+Shift+Z"));
    EXPECT_EQ(pane->quickChordLabel()->text(), localize("Off"));
    // With the quick keys off their line is left out altogether, so that copying can't bind a
    // chord the user switched off.
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines()[0].startsWith(QStringLiteral("bindsym Mod1+Shift+z exec "))) << lines()[0].toStdString();

    QGuiApplication::clipboard()->clear();
    QPushButton* copy = pane->bindingLines()->copyButton();
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    // The button copies the lines as they are now, after both changes, not as they were when the
    // pane was built.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), lines().join(u'\n'));
}

} // namespace
