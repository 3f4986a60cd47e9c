/*
 * Checks the settings object: its JSON form, its save folder, its titles and modifier masks, and
 * how it rearranges a dial. Reading works key by key, so a bad value costs only its own setting,
 * while hot keys and dial arrangements are dropped as whole groups and recipes one at a time. The
 * read helper turns JSON text into Prefs for the table of reading cases, and changedEverywhere
 * supplies the filled-in object for the round trip. The title tests switch the shared interface
 * language.
 */
#include "core/Prefs.h"

#include "core/FileDials.h"
#include "core/Texts.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrove;

namespace {

// The check is not fatal because a function that returns a value cannot use ASSERT. After a
// failure the caller goes on with default settings instead of dereferencing an empty optional.
Prefs read(const char* json)
{
    const auto p = Prefs::fromJson(QJsonDocument::fromJson(json).object());
    EXPECT_TRUE(p.has_value()) << json;
    return p.value_or(Prefs{});
}

// A field left at its default would pass the round trip even if its key were never written or
// read. A new setting therefore needs a non-default value here.
Prefs changedEverywhere()
{
    Prefs p;
    p.style = DialStyle::bloom;
    p.accent = "#12AB9C";
    p.mode = DialMode::automatic;
    p.material = DialMaterial::clear;
    p.motion = DialMotion::none;
    // Has to lie within 0.8 to 1.4, since reading clamps the size and a value outside would come
    // back changed.
    p.size = 1.25;
    p.nameInCentre = false;
    p.namesOnDial = true;
    p.hoverSound = HoverSound::drop;
    p.haptic = false;
    p.quickKeys = QuickKeys::shiftOption;
    p.fileKey = FileKey::control;
    // 0xC0000 is 0x40000 for Ctrl plus 0x80000 for Alt, so the label that gets stored is
    // "Ctrl+Alt+K" and not the bare "K".
    p.hotKeys.insert("focus", HotKey(40, 0xC0000, "K"));
    p.hotKeys.insert("screenshot", HotKey(0x69, 0, "Print"));
    p.place = SavePlace::folder;
    p.folder = "/home/someone/Results";
    p.reveal = true;
    p.doneSound = true;
    p.menuBar = false;
    p.language = AppLanguage::turkish;
    p.onlineMusic = true;
    p.updates = false;
    // The three lists are order, off and offOptions, in that sequence.
    p.dials.insert("image", DialPrefs{{"zip", "convert"}, {"airdrop"}, {"convert/convert(png)"}});
    // An empty list differs from the default, which holds the built-in recipe. The round trip thus
    // shows that "no recipes" is written out and not replaced on reading.
    p.recipes = {};
    return p;
}

} // namespace

TEST(PrefsStoredForm, RoundTripsEveryField)
{
    for (const Prefs& p : {Prefs{}, changedEverywhere()}) {
        const auto json = p.toJson();
        // toJson gives an optional, and the next line dereferences it.
        ASSERT_TRUE(json.has_value());
        // Through the text form too, as the defaults file holds it.
        const QByteArray text = QJsonDocument(*json).toJson(QJsonDocument::Compact);
        EXPECT_EQ(Prefs::fromJson(QJsonDocument::fromJson(text).object()), p) << text.toStdString();
    }
}

TEST(PrefsStoredForm, WritesCaseNamesAndEveryKeyButAnAbsentFolder)
{
    const QJsonObject fresh = *Prefs{}.toJson();
    // There are 23 settings in all; the folder is the one left out while it has no value, which
    // leaves 22. Adding a setting changes this number.
    EXPECT_EQ(fresh.size(), 22);
    EXPECT_FALSE(fresh.contains("folder"));
    EXPECT_EQ(fresh["quickKeys"], "optionCommand");
    EXPECT_EQ(fresh["mode"], "dark");
    // The single entry is the built-in recipe of fresh settings.
    EXPECT_EQ(fresh["recipes"].toArray().size(), 1);

    Prefs p;
    p.mode = DialMode::automatic;
    p.folder = "/tmp/x";
    // The key is created with the bare name "V"; the constructor adds "Super" for 0x100000, and
    // that full label is what the JSON below must hold.
    p.hotKeys.insert("clipboard", HotKey(9, 0x100000, "V"));
    const QJsonObject o = *p.toJson();
    EXPECT_EQ(o["mode"], "auto");
    EXPECT_EQ(o["folder"], "/tmp/x");
    EXPECT_EQ(o["hotKeys"]["clipboard"].toObject(),
              (QJsonObject{{"code", 9}, {"flags", 0x100000}, {"label", "Super+V"}}));
}

// JSON has no way to write NaN. The whole conversion gives nothing, so a caller gets no object
// with one setting spoiled.
TEST(PrefsStoredForm, AnUnwritableSizeWritesNothing)
{
    Prefs p;
    p.size = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(p.toJson().has_value());
}

TEST(PrefsStoredForm, ReadsKeyByKeyFallingBackToDefaults)
{
    const Prefs defaults;
    // An empty object is valid input and means that every setting keeps its default.
    EXPECT_EQ(read("{}"), defaults);
    EXPECT_EQ(read("{\"unknown\": 1, \"style\": \"orbit\"}").style, DialStyle::orbit);

    struct Case {
        const char* json;
        // A predicate per case lets it check just the settings it is about, including neighbours
        // that must still be read after a bad value.
        std::function<bool(const Prefs&)> holds;
    };
    // Sizes outside the range move to the nearest end: 3 becomes 1.4 and 0.5 becomes 0.8, while
    // 0.9 is kept. In the complete hot key case 524288 is 0x80000, so the stored "Alt+F" equals
    // the label composed from the bare "F".
    const std::vector<Case> cases = {
        // Case names are matched exactly.
        {R"({"style": "Orbit"})", [](const Prefs& p) { return p.style == DialStyle::classic; }},
        {R"({"mode": "auto"})", [](const Prefs& p) { return p.mode == DialMode::automatic; }},
        {R"({"mode": "automatic"})", [](const Prefs& p) { return p.mode == DialMode::dark; }},
        // Wrong types and nulls keep the default, and the other keys still read.
        {R"({"accent": 5, "reveal": true})", [](const Prefs& p) { return p.accent == "#FF6B52" && p.reveal; }},
        {R"({"menuBar": "no", "haptic": null, "updates": false})",
         [](const Prefs& p) { return p.menuBar && p.haptic && !p.updates; }},
        {R"({"language": 1, "place": "downloads"})",
         [](const Prefs& p) { return p.language == AppLanguage::system && p.place == SavePlace::downloads; }},
        // The size is clamped, or the default when it is no number.
        {R"({"size": 3})", [](const Prefs& p) { return p.size == 1.4; }},
        {R"({"size": 0.5})", [](const Prefs& p) { return p.size == 0.8; }},
        {R"({"size": 0.9})", [](const Prefs& p) { return p.size == 0.9; }},
        {R"({"size": "big"})", [](const Prefs& p) { return p.size == 1.0; }},
        // The folder is there only as a text.
        {R"({"folder": null})", [](const Prefs& p) { return !p.folder; }},
        {R"({"folder": 3})", [](const Prefs& p) { return !p.folder; }},
        {R"({"folder": "/data"})", [](const Prefs& p) { return p.folder == "/data"; }},
        // Hot keys are read whole: one incomplete entry and there are none.
        {R"({"hotKeys": {"focus": {"code": 3, "flags": 0}}})", [](const Prefs& p) { return p.hotKeys.isEmpty(); }},
        {R"({"hotKeys": {"focus": {"code": 3, "flags": 0, "label": "F"},
                         "clipboard": {"code": "9", "flags": 0, "label": "V"}}})",
         [](const Prefs& p) { return p.hotKeys.isEmpty(); }},
        {R"({"hotKeys": {"focus": {"code": 3, "flags": 524288, "label": "Alt+F"}}})",
         [](const Prefs& p) { return p.hotKeys.value("focus") == HotKey(3, 0x80000, "F"); }},
        // Arrangements likewise: every entry needs all three lists of texts.
        {R"({"dials": {"image": {"order": ["zip"], "off": []}}})", [](const Prefs& p) { return p.dials.isEmpty(); }},
        {R"({"dials": {"image": {"order": ["zip"], "off": [], "offOptions": []},
                       "pdf": {"order": [1], "off": [], "offOptions": []}}})",
         [](const Prefs& p) { return p.dials.isEmpty(); }},
        {R"({"dials": {"image": {"order": ["zip", "convert"], "off": ["airdrop"], "offOptions": []}}})",
         [](const Prefs& p) {
             // The empty third list is still required in the JSON; leaving it out is the failing
             // case further up.
             return p.dials.value("image") == DialPrefs{{"zip", "convert"}, {"airdrop"}, {}};
         }},
        // Recipes: missing gives the built-in one, an empty list stays empty.
        {R"({"recipes": []})", [](const Prefs& p) { return p.recipes.isEmpty(); }},
        {R"({"recipes": 7})", [](const Prefs& p) { return p.recipes == QList<Recipe>{defaultRecipe()}; }},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds(read(c.json))) << c.json;
}

TEST(PrefsStoredForm, ADamagedRecipeIsSkippedAlone)
{
    QJsonArray recipes = recipesToJson({defaultRecipe()});
    // Has a name but none of the other required keys. Unlike an incomplete hot key, it must not
    // take the valid recipe before it down too.
    recipes.append(QJsonObject{{"name", "half a recipe"}});
    const auto p = Prefs::fromJson(QJsonObject{{"recipes", recipes}});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->recipes, QList<Recipe>{defaultRecipe()});
}

TEST(PrefsStoredForm, AValueThatIsNoObjectIsNotRead)
{
    EXPECT_FALSE(Prefs::fromJson(QJsonArray{1, 2}).has_value());
    // A text that happens to contain JSON is still a text; it is not parsed a second time.
    EXPECT_FALSE(Prefs::fromJson(QJsonValue("{}")).has_value());
    EXPECT_FALSE(Prefs::fromJson(QJsonValue(QJsonValue::Undefined)).has_value());
}

TEST(Prefs, SaveFolderFollowsThePlace)
{
    Prefs p;
    p.folder = "/srv/results/";
    // A fresh object does not save to a fixed folder, so the folder set above has no effect until
    // the place selects it.
    EXPECT_EQ(p.saveFolderURL("/home/u/Downloads"), std::nullopt);
    p.place = SavePlace::downloads;
    EXPECT_EQ(p.saveFolderURL("/home/u/Downloads"), "/home/u/Downloads");
    p.place = SavePlace::folder;
    // The trailing slash is removed, so the result compares equal to the same path written without
    // one.
    EXPECT_EQ(p.saveFolderURL("/home/u/Downloads"), "/srv/results");
    p.folder.reset();
    // Choosing the folder place without a folder gives no value; it does not fall back to the
    // downloads path passed in.
    EXPECT_EQ(p.saveFolderURL("/home/u/Downloads"), std::nullopt);
    // A relative path would depend on where the app was started: no folder.
    p.folder = "results";
    EXPECT_EQ(p.saveFolderURL("/home/u/Downloads"), std::nullopt);
}

TEST(Prefs, TitlesAndMasks)
{
    const bool before = turkishUI();
    setTurkishUI(false);
    EXPECT_EQ(title(QuickKeys::optionCommand), "Alt+Super");
    EXPECT_EQ(title(QuickKeys::controlOption), "Ctrl+Alt");
    EXPECT_EQ(title(QuickKeys::controlCommand), "Ctrl+Super");
    EXPECT_EQ(title(QuickKeys::shiftOption), "Alt+Shift");
    EXPECT_EQ(title(QuickKeys::off), "Off");
    EXPECT_EQ(title(FileKey::option), "Alt");
    EXPECT_EQ(title(DialStyle::tiles), "Tiles");
    EXPECT_EQ(title(AppLanguage::system), "Same as the system");
    setTurkishUI(true);
    EXPECT_EQ(title(QuickKeys::off), "Kapalı");
    EXPECT_EQ(title(QuickKeys::controlOption), "Ctrl+Alt");
    // Language names are shown in their own language, so "English" stays untranslated in the
    // Turkish interface.
    EXPECT_EQ(title(AppLanguage::english), "English");
    EXPECT_EQ(title(AppLanguage::turkish), "Türkçe");
    setTurkishUI(before);

    // Each mask joins two bits out of Shift 0x20000, Ctrl 0x40000, Alt 0x80000 and Super 0x100000.
    // For example, Alt with Super is 0x80000 + 0x100000 = 0x180000. Off is 0, no modifier at all.
    const std::vector<std::pair<QuickKeys, quint64>> quick = {{QuickKeys::optionCommand, 0x180000},
                                                              {QuickKeys::controlOption, 0xC0000},
                                                              {QuickKeys::controlCommand, 0x140000},
                                                              {QuickKeys::shiftOption, 0xA0000},
                                                              {QuickKeys::off, 0}};
    for (const auto& [keys, mask] : quick) EXPECT_EQ(modifierMask(keys), mask) << caseName(keys).toStdString();
    EXPECT_EQ(modifierMask(FileKey::option), 0x80000u);
    EXPECT_EQ(modifierMask(FileKey::shift), 0x20000u);
    EXPECT_EQ(modifierMask(FileKey::control), 0x40000u);
}

TEST(Prefs, ArrangesADialWithItsOwnRecipesAndArrangement)
{
    const Dial dial = makeFileDial(FileKind::image, 1);
    // Fatal because the third slice is accessed by index below.
    ASSERT_GE(dial.slices.size(), 3);
    Prefs p;
    // Takes out the built-in image recipe that fresh settings carry, so the outcome depends on the
    // arrangement alone.
    p.recipes = {};
    const QString third = dial.slices[2].stableName();
    // Arrangements are looked up by the dial's key and name slices by stableName. The order lists
    // only one slice, which must then move from third place to the front.
    p.dials.insert(dial.key, DialPrefs{{third}, {}, {}});
    const Dial result = arranged(dial, p);
    EXPECT_EQ(result.slices.first().stableName(), third);
    // The overload taking Prefs has to give the same dial as passing its arrangements and recipes
    // separately.
    EXPECT_EQ(result, arranged(dial, p.dials, p.recipes));
}
