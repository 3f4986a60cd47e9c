/*
 * Checks the key chords that open the file dial and the quick dial for the key choices in the
 * settings. The first test compares the label of each chord with its expected text; the second
 * walks through all combinations of the two settings and looks for chords that would clash with
 * typing or with each other.
 */
#include "core/Chords.h"

#include "core/Modifiers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kestrove;

TEST(Chords, FollowTheKeysTheSettingsHold)
{
    const std::vector<std::pair<FileKey, QString>> files{
        {FileKey::option, QStringLiteral("Alt+Z")},
        {FileKey::shift, QStringLiteral("Alt+Shift+Z")},
        {FileKey::control, QStringLiteral("Ctrl+Alt+Z")},
    };
    for (const auto& [key, label] : files) EXPECT_EQ(fileDialChord(key).label(), label) << label.toStdString();

    const std::vector<std::pair<QuickKeys, QString>> quick{
        {QuickKeys::optionCommand, QStringLiteral("Alt+Super+X")},
        {QuickKeys::controlOption, QStringLiteral("Ctrl+Alt+X")},
        {QuickKeys::controlCommand, QStringLiteral("Ctrl+Super+X")},
        {QuickKeys::shiftOption, QStringLiteral("Alt+Shift+X")},
    };
    for (const auto& [keys, label] : quick) {
        // The chord is optional, so this has to end the test before the next line dereferences it.
        ASSERT_TRUE(quickDialChord(keys)) << label.toStdString();
        EXPECT_EQ(quickDialChord(keys)->label(), label);
    }
    EXPECT_FALSE(quickDialChord(QuickKeys::off));
}

TEST(Chords, NeverTakeTypingOrAnotherDialsKeys)
{
    // A global shortcut takes its keys from every program: a letter with Shift alone is typing,
    // with Ctrl alone a program's own command.
    const quint64 typing[] = {0, modifier::shift, modifier::control, modifier::shift | modifier::control};
    for (FileKey file : allCases<FileKey>()) {
        const Chord f = fileDialChord(file);
        EXPECT_TRUE(f.key.isUpper() && f.key.isLetter());
        for (quint64 t : typing) EXPECT_NE(f.flags, t) << f.label().toStdString();
        for (QuickKeys keys : allCases<QuickKeys>()) {
            const auto q = quickDialChord(keys);
            // The off setting has no chord to compare.
            if (!q) continue;
            for (quint64 t : typing) EXPECT_NE(q->flags, t) << q->label().toStdString();
            // Modifiers may coincide, as in Alt+Shift+Z and Alt+Shift+X; the letter then keeps the
            // two apart.
            EXPECT_NE(f, *q) << f.label().toStdString();
        }
    }
}
