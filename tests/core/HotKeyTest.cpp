/*
 * Checks how a hot key is named, stored and read back, together with the key code table and the
 * HotAction names it relies on. A HotKey takes a code, modifier flags and the bare key name, and
 * composes its visible label from the last two. The JSON form must survive a round trip and is
 * refused as a whole when a part is missing or malformed. Titles depend on the interface language,
 * which is state shared with other tests.
 */
#include "core/HotKey.h"

#include "core/KeyCodes.h"
#include "core/Modifiers.h"
#include "core/Texts.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

using namespace kestrove;

TEST(HotKey, LabelIsTheHeldModifiersInOrderThenTheKey)
{
    struct Case {
        quint64 flags;
        const char* label;
    };
    // The label order is fixed as Ctrl, Alt, Shift, Super, whatever order the flags are combined
    // in: command | shift still gives "Shift+Super+K".
    const std::vector<Case> cases = {
        {modifier::control | modifier::option, "Ctrl+Alt+K"},
        {modifier::command | modifier::shift, "Shift+Super+K"},
        {modifier::command | modifier::shift | modifier::option | modifier::control, "Ctrl+Alt+Shift+Super+K"},
        {0, "K"},
        {0x40, "K"}, // bits that are no modifier are kept but not named
    };
    for (const Case& c : cases) {
        const HotKey key(40, c.flags, "K");
        EXPECT_EQ(key.label, c.label);
        EXPECT_EQ(key.code, 40);
        EXPECT_EQ(key.flags, c.flags);
    }
}

TEST(HotKey, KeyLabelNamesTheKey)
{
    struct Case {
        KeyPress press;
        const char* label;
    };
    // The second number of a press is a function key number, with 0 for none. It is enough by
    // itself: code 0 with number 35 gives "F35". Otherwise printable text is used, and then the
    // name from the code table.
    const std::vector<Case> cases = {
        {{49, 0, " "}, "Space"},
        {{36, 0, "\r"}, "Return"},
        {{48, 0, "\t"}, "Tab"},
        {{51, 0, "\b"}, "Backspace"},
        {{117, 0, ""}, "Delete"},
        {{123, 0, ""}, "Left"},
        {{126, 0, ""}, "Up"},
        {{0x69, 13, ""}, "F13"},
        {{0x7A, 1, ""}, "F1"},
        {{0, 35, ""}, "F35"},
        {{0x0C, 0, "q"}, "Q"},                    // typed without modifiers, upper-cased
        {{0x29, 0, QString::fromUtf8("ş")}, "Ş"}, // the layout's own character wins over the table
        {{0x35, 0, "\x1b"}, "Esc"},               // a control character is no name
        {{0x73, 0, ""}, "Home"},
        {{0xFF, 0, ""}, "?"}, // unknown key that types nothing
    };
    for (const Case& c : cases) EXPECT_EQ(HotKey::keyLabel(c.press), QString::fromUtf8(c.label)) << c.label;
}

TEST(HotKey, StoredFormNeedsAllThreeKeys)
{
    const HotKey key(40, modifier::control | modifier::option, "K");
    // fromJson returns an optional, and an empty one never equals a key, so this also proves that
    // reading succeeded.
    EXPECT_EQ(HotKey::fromJson(key.toJson()), key);

    // Each text has one fault: a missing key, a value of the wrong type, or a code that is
    // fractional, negative or, like 70000, above the 16-bit limit of 65535.
    for (const char* json :
         {R"({"code": 3, "flags": 0})", R"({"code": 3, "label": "F"})", R"({"flags": 0, "label": "F"})",
          R"({"code": "3", "flags": 0, "label": "F"})", R"({"code": 3.5, "flags": 0, "label": "F"})",
          R"({"code": 70000, "flags": 0, "label": "F"})", R"({"code": -1, "flags": 0, "label": "F"})",
          R"({"code": 3, "flags": 0, "label": 4})"}) {
        EXPECT_FALSE(HotKey::fromJson(QJsonDocument::fromJson(json).object()).has_value()) << json;
    }
    EXPECT_FALSE(HotKey::fromJson(QJsonValue(3)).has_value());
}

TEST(HotAction, TitlesAndStoredNamesKeepTheirOrder)
{
    const bool before = turkishUI();
    // The expected titles are English, so the language is set here instead of taken from whatever
    // ran before.
    setTurkishUI(false);
    const std::vector<std::pair<HotAction, const char*>> expected = {{HotAction::quickDial, "Quick tools"},
                                                                     {HotAction::clipboard, "Clipboard"},
                                                                     {HotAction::focus, "Focus"},
                                                                     {HotAction::screenshot, "Screenshot"}};
    // Fatal on purpose: the loop indexes allCases by the size of the expected list.
    ASSERT_EQ(allCases<HotAction>().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(allCases<HotAction>()[i], expected[i].first);
        EXPECT_EQ(title(expected[i].first), expected[i].second);
    }
    EXPECT_EQ(caseName(HotAction::quickDial), "quickDial");
    EXPECT_EQ(caseNamed<HotAction>("screenshot"), HotAction::screenshot);
    // Stored names are matched case by case, so a capital letter makes the name unknown.
    EXPECT_EQ(caseNamed<HotAction>("Screenshot"), std::nullopt);
    setTurkishUI(true);
    EXPECT_EQ(title(HotAction::quickDial), QString::fromUtf8("Hızlı araçlar"));
    setTurkishUI(before);
}

TEST(KeyCodes, EveryKeyHasOneCodeAndAName)
{
    QSet<quint16> codes;
    for (const KeyCode& k : keyCodes()) {
        // The lookup comes before the insert; the other way round, every code would look like a
        // duplicate.
        EXPECT_FALSE(codes.contains(k.code)) << k.name;
        codes.insert(k.code);
        EXPECT_EQ(keyName(k.code), QString::fromLatin1(k.name));
    }
    EXPECT_EQ(keyName(40), "K");
    // A code outside the table gives an empty name, which lets callers tell it from a named key.
    EXPECT_EQ(keyName(0xFFF), "");
}
