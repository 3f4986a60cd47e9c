#include "core/DialArrangement.h"
#include "core/FileDials.h"
#include "core/Texts.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrove;
using K = Action::Kind;

namespace {

QStringList names(const Dial& dial)
{
    QStringList list;
    for (const DialSlice& slice : dial.slices) list << slice.stableName();
    return list;
}

QStringList optionNames(const DialSlice& slice)
{
    QStringList list;
    for (const DialOption& option : slice.options) list << option.stableName();
    return list;
}

const DialSlice* sliceNamed(const Dial& dial, const QString& name)
{
    for (const DialSlice& slice : dial.slices)
        if (slice.stableName() == name) return &slice;
    return nullptr;
}

QMap<QString, DialPrefs> arrangement(const QString& key, DialPrefs prefs)
{
    return {{key, prefs}};
}

const QStringList imageNames = {"convert(ImageFormat.jpg)",
                                "compressImage(ImageQuality.medium)",
                                "removeBackground",
                                "shareSafely",
                                "crop",
                                "more",
                                "float",
                                "airDrop",
                                "file"};

class Arrangement : public ::testing::Test {
protected:
    void SetUp() override { setTurkishUI(false); }
    const Dial image = makeFileDial(FileKind::image, 1);
};

} // namespace

TEST_F(Arrangement, WithoutArrangementOrRecipeTheDialIsUnchanged)
{
    EXPECT_EQ(arranged(image, {}, {}), image);
    // An arrangement of another dial does not apply.
    EXPECT_EQ(arranged(image, arrangement("pdf", {{"file"}, {"float"}, {}}), {}), image);
    ASSERT_EQ(names(image), imageNames);
}

TEST_F(Arrangement, RecipeSliceComesFirstAndCanBeMovedOrHidden)
{
    const Dial withRecipe = arranged(image, {}, {defaultRecipe()});
    EXPECT_EQ(names(withRecipe), QStringList{"recipes"} + imageNames);
    EXPECT_EQ(withRecipe.caption, image.caption);
    EXPECT_EQ(withRecipe.key, "image");

    // An arrangement saved before the recipe existed: the recipe slice joins the remaining ones.
    const Dial later = arranged(image, arrangement("image", {{"file", "crop"}, {}, {}}), {defaultRecipe()});
    EXPECT_EQ(names(later).mid(0, 4), (QStringList{"file", "crop", "recipes", "convert(ImageFormat.jpg)"}));

    const Dial hidden = arranged(image, arrangement("image", {{}, {"recipes"}, {}}), {defaultRecipe()});
    EXPECT_EQ(names(hidden), imageNames);
}

TEST_F(Arrangement, OrderPutsNamedSlicesFirst)
{
    struct Case {
        QStringList order;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {{"removeBackground"},
         {"removeBackground", "convert(ImageFormat.jpg)", "compressImage(ImageQuality.medium)", "shareSafely", "crop",
          "more", "float", "airDrop", "file"}},
        // A name of a slice that no longer exists adds nothing.
        {{"gone", "file", "noSuchTool"},
         {"file", "convert(ImageFormat.jpg)", "compressImage(ImageQuality.medium)", "removeBackground", "shareSafely",
          "crop", "more", "float", "airDrop"}},
        // A name repeated in a damaged order shows its slice once.
        {{"float", "crop", "float"},
         {"float", "crop", "convert(ImageFormat.jpg)", "compressImage(ImageQuality.medium)", "removeBackground",
          "shareSafely", "more", "airDrop", "file"}},
        // Names compare exactly.
        {{"Crop", "FILE"}, imageNames},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(arranged(image, arrangement("image", {c.order, {}, {}}), {})), c.expected)
            << c.order.join(',').toStdString();
}

TEST_F(Arrangement, HiddenSlicesAndTheTwoSliceFloor)
{
    const Dial fewer = arranged(image, arrangement("image", {{"file"}, {"shareSafely", "more", "float"}, {}}), {});
    EXPECT_EQ(names(fewer), (QStringList{"file", "convert(ImageFormat.jpg)", "compressImage(ImageQuality.medium)",
                                         "removeBackground", "crop", "airDrop"}));

    // Two slices left is still an arrangement.
    QSet<QString> allButTwo(imageNames.cbegin(), imageNames.cend());
    allButTwo.remove("crop");
    allButTwo.remove("file");
    EXPECT_EQ(names(arranged(image, arrangement("image", {{}, allButTwo, {}}), {})), (QStringList{"crop", "file"}));

    // Fewer than two: the whole arrangement is ignored, hidden options and the order included,
    // and the recipe slice stays.
    QSet<QString> allButOne = allButTwo;
    allButOne.insert("file");
    allButOne.insert("recipes");
    const Dial floor =
        arranged(image, arrangement("image", {{"crop"}, allButOne, {"crop/annotate"}}), {defaultRecipe()});
    EXPECT_EQ(floor, arranged(image, {}, {defaultRecipe()}));
    EXPECT_EQ(optionNames(*sliceNamed(floor, "crop")), (QStringList{"crop", "annotate", "resize"}));
}

TEST_F(Arrangement, HiddenOptions)
{
    const QSet<QString> off = {
        // Every option of More: the slice disappears.
        "more/collage", "more/imagesToPDF", "more/readText", "more/readCode",
        // Every option of Convert: the slice stays, empty, with its own action.
        "convert(ImageFormat.jpg)/convert(ImageFormat.jpg)", "convert(ImageFormat.jpg)/convert(ImageFormat.png)",
        "convert(ImageFormat.jpg)/convert(ImageFormat.heic)",
        // The option that stood for the slice's own action: the first shown one becomes the default.
        "compressImage(ImageQuality.medium)/compressImage(ImageQuality.medium)",
        // An option with another action: the slice's action stays.
        "crop/annotate",
        // An option key of a slice that does not exist changes nothing.
        "nothing/crop"};
    const Dial result = arranged(image, arrangement("image", {{}, {}, off}), {});
    EXPECT_EQ(sliceNamed(result, "more"), nullptr);

    const DialSlice* convert = sliceNamed(result, "convert(ImageFormat.jpg)");
    ASSERT_NE(convert, nullptr);
    EXPECT_TRUE(convert->options.isEmpty());
    EXPECT_EQ(convert->action, Action::convert(ImageFormat::jpg));

    // The new default shows in the slice's action, and so in the stable name it now derives.
    EXPECT_EQ(sliceNamed(result, "compressImage(ImageQuality.medium)"), nullptr);
    ASSERT_EQ(result.slices[1].title, "Compress");
    const DialSlice* compress = &result.slices[1];
    EXPECT_EQ(optionNames(*compress),
              (QStringList{"compressImage(ImageQuality.small)", "compressImage(ImageQuality.best)"}));
    EXPECT_EQ(compress->action, Action::compressImage(ImageQuality::small));
    EXPECT_EQ(compress->title, "Compress");
    EXPECT_EQ(compress->symbol, "arrow.down.right.and.arrow.up.left");

    const DialSlice* crop = sliceNamed(result, "crop");
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(optionNames(*crop), (QStringList{"crop", "resize"}));
    EXPECT_EQ(crop->action, Action(K::crop));
}

TEST_F(Arrangement, QuickDialArrangementHoldsInBothStates)
{
    const QString oneHour =
        optionKey(makeQuickDial(false, false).slices[0], makeQuickDial(false, false).slices[0].options[0]);
    EXPECT_EQ(oneHour, "awake/awake(hours: Optional(1.0))");

    const auto prefs = arrangement("quick", {{"music", "awake"}, {"pickColour"}, {"awake/awake(hours: nil)"}});
    for (bool on : {false, true}) {
        const Dial quick = arranged(makeQuickDial(on, on), prefs, {defaultRecipe()});
        EXPECT_EQ(names(quick), (QStringList{"music", "awake", "clipboard", "screenshot(ShotKind.area)", "chooseFiles",
                                             "focus", "more", "keyLock"}));
        EXPECT_EQ(optionNames(quick.slices[1]),
                  (QStringList{"awake(hours: Optional(1.0))", "awake(hours: Optional(3.0))", "awakeLid"}));
    }
    // Hiding Always makes the first visible option the idle slice's default; while keep awake
    // runs, Let it sleep keeps its own action, which none of the options carries.
    EXPECT_EQ(arranged(makeQuickDial(false, false), prefs, {}).slices[1].action, Action::awake(1.0));
    EXPECT_EQ(arranged(makeQuickDial(true, false), prefs, {}).slices[1].action, Action(K::awakeOff));
}

TEST_F(Arrangement, SameOptionUnderTwoSlicesHasTwoKeys)
{
    const DialOption info{"File info", K::info, QString("info.circle")};
    const Dial dial{
        "Drop",
        {DialSlice{"File", "folder", K::more, {info, DialOption{"Rename", K::rename, std::nullopt}}, QString("file")},
         moreSlice({info, DialOption{"Terminal", K::terminal, std::nullopt}})},
        "other"};
    const Dial result = arranged(dial, arrangement("other", {{}, {}, {"file/info"}}), {});
    EXPECT_EQ(optionNames(result.slices[0]), QStringList{"rename"});
    EXPECT_EQ(optionNames(result.slices[1]), (QStringList{"info", "terminal"}));
}

TEST(DialPrefsJson, RoundTripAndTolerantReading)
{
    const DialPrefs prefs{{"file", "crop"}, {"more", "float"}, {"crop/annotate", "awake/awake(hours: nil)"}};
    const QJsonObject json = dialPrefsToJson(prefs);
    EXPECT_EQ(
        QJsonDocument(json).toJson(QJsonDocument::Compact),
        R"j({"off":["float","more"],"offOptions":["awake/awake(hours: nil)","crop/annotate"],"order":["file","crop"]})j");
    EXPECT_EQ(dialPrefsFromJson(json), prefs);

    const auto read = [](const char* text) {
        return dialPrefsFromJson(QJsonDocument::fromJson(QByteArray(text)).object());
    };
    EXPECT_EQ(read("{}"), DialPrefs{});
    EXPECT_EQ(read(R"({"order":"file","off":[1,"more",null],"offOptions":{"a":1},"extra":true})"),
              (DialPrefs{{}, {"more"}, {}}));
    EXPECT_EQ(dialPrefsFromJson(QJsonValue(42)), DialPrefs{});
}
