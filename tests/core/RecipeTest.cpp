/*
 * Checks recipes from their stored form to their place on a dial. A recipe is a named list of
 * steps tied to one dial key; its JSON is read record by record, so damage stays local. The
 * catalogue tests fix which step kinds exist, which values each offers and which dial may use it.
 * The last tests pass recipes through recipeSlice, which puts one slice in front of a file dial: a
 * direct action for one recipe, a list of options for several. Expected titles are English, so the
 * Recipes fixture sets the shared interface language around each test.
 */
#include "core/Recipe.h"
#include "core/FileDials.h"
#include "core/Texts.h"
#include "support/Recipes.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kestrove;
using SK = RecipeStep::Kind;
using kestrove::testing::recipe;
using kestrove::testing::step;

namespace {

// Gives the array inside the text as a QJsonValue, the type recipesFromJson takes, because that
// function must also cope with values that are no list.
QJsonValue parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).array();
}

// The language is set before and after each test because it outlives the fixture. TearDown also
// runs after a fatal assertion, so a test that switches to Turkish does not have to switch back
// itself.
class Recipes : public ::testing::Test {
protected:
    void SetUp() override { setTurkishUI(false); }
    void TearDown() override { setTurkishUI(false); }
};

} // namespace

TEST_F(Recipes, BuiltInRecipe)
{
    const Recipe& web = defaultRecipe();
    // The identifiers of the built-in recipe and its steps are fixed values. Dial actions refer to
    // a recipe by its id, so a new one at each start would no longer match what was stored.
    EXPECT_EQ(web.id, QUuid::fromString(QStringLiteral("D4A6D1A1-0000-4000-8000-000000000001")));
    EXPECT_EQ(web.name, "For the web");
    EXPECT_EQ(web.dial, "image");
    EXPECT_EQ(web.folder, std::nullopt);
    EXPECT_TRUE(web.namesFile);
    // Fatal, since the three steps are accessed by index right after.
    ASSERT_EQ(web.steps.size(), 3);
    EXPECT_EQ(web.steps[0], (RecipeStep{QUuid::fromString(QStringLiteral("D4A6D1A1-0000-4000-8000-000000000011")),
                                        SK::resize, "1600"}));
    EXPECT_EQ(web.steps[1],
              (RecipeStep{QUuid::fromString(QStringLiteral("D4A6D1A1-0000-4000-8000-000000000012")), SK::details, ""}));
    EXPECT_EQ(web.steps[2], (RecipeStep{QUuid::fromString(QStringLiteral("D4A6D1A1-0000-4000-8000-000000000013")),
                                        SK::convertImage, "jpg"}));
    EXPECT_EQ(stepTitles(web.steps), (QStringList{"Longest side", "Remove place and camera details", "Convert"}));
    // Repeated calls return the same object, so the reference taken at the top stays usable.
    EXPECT_EQ(&defaultRecipe(), &web);
}

TEST_F(Recipes, StoredFormRoundTrips)
{
    // Complements the built-in recipe: this one has a folder and namesFile off, the other has no
    // folder and namesFile on. The slash in the name must come back unchanged.
    Recipe withFolder = recipe("Web/Mail", "video", {step(SK::fit, "20"), step(SK::gif)});
    withFolder.folder = "/home/someone/Exports";
    withFolder.namesFile = false;
    const QList<Recipe> list{defaultRecipe(), withFolder};
    const QJsonArray json = recipesToJson(list);
    EXPECT_EQ(recipesFromJson(json), list);

    const QJsonObject first = json[0].toObject();
    // QJsonObject keeps its keys sorted, so the expected list is alphabetical whatever order they
    // were written in.
    EXPECT_EQ(first.keys(), (QStringList{"dial", "id", "name", "namesFile", "steps"})); // no "folder" when absent
    // Identifiers are stored in upper case without braces, which is not what QUuid::toString gives
    // by default.
    EXPECT_EQ(first["id"].toString(), "D4A6D1A1-0000-4000-8000-000000000001");
    // Comparing whole objects also shows that a step has exactly these three keys.
    EXPECT_EQ(
        first["steps"].toArray()[2].toObject(),
        (QJsonObject{{"id", "D4A6D1A1-0000-4000-8000-000000000013"}, {"kind", "convertImage"}, {"value", "jpg"}}));
    EXPECT_EQ(json[1].toObject()["folder"].toString(), "/home/someone/Exports");
}

TEST_F(Recipes, MissingOrUnreadableListGivesTheDefaultAndAnEmptyListStaysEmpty)
{
    EXPECT_EQ(recipesFromJson(QJsonValue()), QList<Recipe>{defaultRecipe()});
    EXPECT_EQ(recipesFromJson(QJsonValue(QJsonValue::Undefined)), QList<Recipe>{defaultRecipe()});
    EXPECT_EQ(recipesFromJson(QJsonValue("recipes")), QList<Recipe>{defaultRecipe()});
    EXPECT_EQ(recipesFromJson(QJsonObject{}), QList<Recipe>{defaultRecipe()});
    // An empty array is a deliberate state, a user without recipes, and must not bring the
    // built-in one back.
    EXPECT_TRUE(recipesFromJson(QJsonArray{}).isEmpty());
}

TEST_F(Recipes, DamagedRecordIsSkippedAlone)
{
    // Starting point for the damaged records; it must be readable itself, as the loop also uses it
    // as the intact last record.
    const QJsonObject good = recipeToJson(recipe("Good", "pdf", {step(SK::searchable)}));
    // Works on a copy, so each case differs from the good record by its one change and the changes
    // do not add up.
    const auto damaged = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject record = good;
        change(record);
        return record;
    };
    // Changes one key of the first step. An undefined value means "remove the key", which lets one
    // helper cover both wrong and missing entries.
    const auto badStep = [&](const char* key, const QJsonValue& value) {
        return damaged([&](QJsonObject& r) {
            QJsonArray steps = r["steps"].toArray();
            QJsonObject s = steps[0].toObject();
            if (value.isUndefined())
                s.remove(QLatin1String(key));
            else
                s[QLatin1String(key)] = value;
            // The step and the list are copies taken out of the JSON, so both have to be written
            // back, the step first, or the record would stay undamaged.
            steps[0] = s;
            r["steps"] = steps;
        });
    };
    const std::vector<std::pair<const char*, QJsonValue>> cases = {
        {"no namesFile", damaged([](QJsonObject& r) { r.remove("namesFile"); })},
        {"namesFile as text", damaged([](QJsonObject& r) { r["namesFile"] = "true"; })},
        {"no name", damaged([](QJsonObject& r) { r.remove("name"); })},
        {"no dial", damaged([](QJsonObject& r) { r.remove("dial"); })},
        {"steps not a list", damaged([](QJsonObject& r) { r["steps"] = QJsonObject{}; })},
        {"id not an identifier", damaged([](QJsonObject& r) { r["id"] = "recipe-1"; })},
        {"folder a number", damaged([](QJsonObject& r) { r["folder"] = 3; })},
        {"unknown step kind", badStep("kind", "sharpen")},
        {"step kind in other case", badStep("kind", "Resize")},
        {"step without value", badStep("value", QJsonValue(QJsonValue::Undefined))},
        {"step without id", badStep("id", QJsonValue(QJsonValue::Undefined))},
        {"not an object", QJsonValue(7)},
    };
    const QJsonObject web = recipeToJson(defaultRecipe());
    for (const auto& [what, record] : cases) {
        // The damaged record sits between two good ones, which shows that reading neither stops at
        // it nor drops what came before.
        const QList<Recipe> read = recipesFromJson(QJsonArray{web, record, good});
        // Fatal because both entries are accessed by index below; the text names the kind of
        // damage.
        ASSERT_EQ(read.size(), 2) << what;
        EXPECT_EQ(read[0], defaultRecipe()) << what;
        EXPECT_EQ(read[1].name, "Good") << what;
    }
    // Unknown keys are ignored; a null folder is no folder.
    const QList<Recipe> tolerant = recipesFromJson(QJsonArray{damaged([](QJsonObject& r) {
        r["colour"] = "red";
        // Null is read like a missing folder and keeps the recipe, whereas a number in the same
        // place discards the whole record.
        r["folder"] = QJsonValue::Null;
    })});
    ASSERT_EQ(tolerant.size(), 1);
    EXPECT_EQ(tolerant[0].folder, std::nullopt);
    // Identifiers may be written in lower case.
    const QList<Recipe> lower = recipesFromJson(parse(
        R"([{"id":"d4a6d1a1-0000-4000-8000-000000000001","name":"x","dial":"image","namesFile":true,"steps":[]}])"));
    // The record's empty step list is no damage: such a recipe is read and kept, though it does
    // not appear on a dial.
    ASSERT_EQ(lower.size(), 1);
    // Both sides are compared as QUuid values, so the letter case of the text plays no part.
    EXPECT_EQ(lower[0].id, defaultRecipe().id);
}

TEST_F(Recipes, CatalogueOfStepKinds)
{
    EXPECT_EQ(allStepKinds().size(), 17);
    // Each kind must survive the way to its stored text and back. Two kinds sharing a text would
    // fail here, as one of them would come back as the other.
    for (SK kind : allStepKinds()) EXPECT_EQ(stepKindFromText(storedText(kind)), kind);
    EXPECT_EQ(stepKindFromText("cutout"), std::nullopt);
    EXPECT_EQ(title(SK::fit), "Stay under");
    EXPECT_EQ(symbol(SK::details), "location.slash");

    EXPECT_TRUE(valueChoices(SK::mute).isEmpty());
    EXPECT_EQ(valueChoices(SK::speedAudio), valueChoices(SK::speedVideo));
    // Flattens value and label into one text such as "1600=1600 px", so that a single comparison
    // checks both and the order of the choices.
    const auto pairs = [](SK kind) {
        QStringList list;
        for (const ValueChoice& c : valueChoices(kind)) list << c.value + u'=' + c.label;
        return list;
    };
    EXPECT_EQ(pairs(SK::resize),
              (QStringList{"1600=1600 px", "800=800 px", "1200=1200 px", "2400=2400 px", "3840=3840 px"}));
    EXPECT_EQ(pairs(SK::fit), (QStringList{"10=10 MB", "20=20 MB", "25=25 MB", "50=50 MB", "100=100 MB"}));
    EXPECT_EQ(pairs(SK::compressAudio), (QStringList{"64=64k", "96=96k", "128=128k"}));
    // Value and label may differ: "2.0" is the value of the choice shown as "2×".
    EXPECT_EQ(pairs(SK::speedVideo),
              (QStringList{QString::fromUtf8("0.5=0.5×"), QString::fromUtf8("1.5=1.5×"), QString::fromUtf8("2.0=2×")}));
    EXPECT_EQ(pairs(SK::convertImage), (QStringList{"jpg=JPG", "png=PNG", "heic=HEIC"}));
    EXPECT_EQ(pairs(SK::convertAudio), (QStringList{"m4a=M4A", "wav=WAV", "aiff=AIFF", "flac=FLAC"}));
    EXPECT_EQ(pairs(SK::compressImage), (QStringList{"Small=Small", "Medium=Medium", "Best=Best"}));
    EXPECT_EQ(pairs(SK::compressVideo), (QStringList{"1080p=1080p", "720p=720p", "480p=480p"}));

    // The four dials offer 5, 4, 5 and 3 kinds, and none appears twice, so together they cover all
    // 17. A new kind needs a place in one of these lists.
    EXPECT_EQ(kindsForDial("image"),
              (QList<SK>{SK::resize, SK::cutOut, SK::details, SK::convertImage, SK::compressImage}));
    EXPECT_EQ(kindsForDial("pdf"), (QList<SK>{SK::searchable, SK::numbers, SK::compressPDF, SK::pictures}));
    EXPECT_EQ(kindsForDial("video"), (QList<SK>{SK::compressVideo, SK::fit, SK::mute, SK::speedVideo, SK::gif}));
    EXPECT_EQ(kindsForDial("audio"), (QList<SK>{SK::speedAudio, SK::compressAudio, SK::convertAudio}));
    EXPECT_TRUE(kindsForDial("quick").isEmpty());
    EXPECT_TRUE(kindsForDial("Image").isEmpty());

    // Dials without step kinds of their own are mapped to the image dial.
    for (const char* choice : {"quick", "document", "other", "folder", "app"})
        EXPECT_EQ(recipeDialKey(choice), "image");
    for (const char* choice : {"image", "pdf", "video", "audio"}) EXPECT_EQ(recipeDialKey(choice), choice);
    // The built-in recipe belongs to "image", and "folder" maps to that key, so the recipe counts
    // as part of the folder choice.
    EXPECT_TRUE(belongsToChoice(defaultRecipe(), "folder"));
    EXPECT_FALSE(belongsToChoice(defaultRecipe(), "pdf"));
}

TEST_F(Recipes, StarterRecipes)
{
    const QList<Recipe> image = starterRecipes("image");
    ASSERT_EQ(image.size(), 2);
    EXPECT_EQ(image[1].name, "Product photo");
    EXPECT_EQ(stepTitles(image[1].steps), (QStringList{"Remove background", "Longest side", "Convert"}));
    EXPECT_EQ(image[1].steps[2].value, "png");
    // The first starter has the built-in recipe's content under identifiers of its own.
    EXPECT_NE(image[0].id, defaultRecipe().id);
    EXPECT_NE(image[0].steps[0].id, defaultRecipe().steps[0].id);
    EXPECT_EQ(stepTitles(image[0].steps), stepTitles(defaultRecipe().steps));
    // Starters get new identifiers at each call, so adding the same one twice does not give two
    // recipes with one id.
    EXPECT_NE(starterRecipes("image")[0].id, image[0].id);

    for (const char* key : {"image", "pdf", "video", "audio"})
        for (const Recipe& r : starterRecipes(key)) {
            EXPECT_EQ(r.dial, key);
            EXPECT_TRUE(r.namesFile);
            EXPECT_EQ(r.folder, std::nullopt);
        }
    const RecipeStep email = starterRecipes("video")[0].steps[0];
    // The step's own generated id is put into the expected value, which leaves only the kind and
    // the value to be compared.
    EXPECT_EQ(email, (RecipeStep{email.id, SK::fit, "20"}));
    EXPECT_EQ(starterRecipes("audio")[0].name, "Easy to send");
    EXPECT_EQ(starterRecipes("pdf")[0].steps.size(), 2);
    EXPECT_TRUE(starterRecipes("document").isEmpty());
}

TEST_F(Recipes, OnlyRecipesWithStepsReachTheirDial)
{
    const Recipe empty = recipe("Empty", "image", {});
    const Recipe two = recipe("Two", "image", {step(SK::cutOut), step(SK::compressImage, "Small")});
    const Recipe pdf = recipe("Scan", "pdf", {step(SK::searchable)});
    // Two filters apply: the recipe without steps and the one for another dial are both left out.
    EXPECT_EQ(recipesOfDial({empty, pdf, two}, "image"), QList<Recipe>{two});

    const Dial image = makeFileDial(FileKind::image, 1);
    // The unfiltered list is passed in, so recipeSlice has to leave out the empty and the foreign
    // recipe itself.
    const Dial withOne = recipeSlice(image, {empty, two, pdf});
    ASSERT_EQ(withOne.slices.size(), image.slices.size() + 1);
    // The slices that were there before follow unchanged and in the same order.
    EXPECT_EQ(withOne.slices.mid(1), image.slices);
    const DialSlice& slice = withOne.slices[0];
    EXPECT_EQ(slice.title, "Two");
    EXPECT_EQ(slice.symbol, "wand.and.stars");
    EXPECT_EQ(slice.action, Action::recipe(two.id));
    EXPECT_TRUE(slice.options.isEmpty());
    // The stable name is "recipes" although the title is "Two". Arrangements go by stable names,
    // so renaming the recipe does not move the slice.
    EXPECT_EQ(slice.stableName(), "recipes");
}

TEST_F(Recipes, RecipeSliceOfTheDefaultSettingsAndOfSeveralRecipes)
{
    const QList<Recipe> defaults{defaultRecipe()};
    const Dial image = recipeSlice(makeFileDial(FileKind::image, 1), defaults);
    EXPECT_EQ(image.slices[0].title, "For the web");
    EXPECT_EQ(image.slices[0].action, Action::recipe(defaultRecipe().id));
    // The only recipe here is for images, so the other dials must come back untouched. That
    // includes the document dial, even though recipeDialKey maps "document" to "image".
    for (FileKind kind : {FileKind::pdf, FileKind::video, FileKind::audio, FileKind::document})
        EXPECT_EQ(recipeSlice(makeFileDial(kind, 1), defaults), makeFileDial(kind, 1));
    EXPECT_EQ(recipeSlice(makeQuickDial(false, false), defaults), makeQuickDial(false, false));

    const QList<Recipe> four{defaultRecipe(), recipe("Cut", "image", {step(SK::cutOut)}),
                             recipe("Small", "image", {step(SK::resize, "800"), step(SK::compressImage, "Small")}),
                             recipe("Fourth", "image", {step(SK::details)})};
    const Dial dial = recipeSlice(makeFileDial(FileKind::image, 2), four);
    EXPECT_EQ(dial.caption, "2 files");
    const DialSlice& slice = dial.slices[0];
    EXPECT_EQ(slice.title, "Recipes");
    // With several recipes the slice no longer runs one itself; it opens the options, each with
    // its own recipe action.
    EXPECT_EQ(slice.action, Action(Action::Kind::more));
    EXPECT_EQ(slice.name, "recipes");
    // At most three recipes are offered, the first ones in list order: of the four given, "Fourth"
    // is left out.
    ASSERT_EQ(slice.options.size(), 3);
    EXPECT_EQ(slice.options[0],
              (DialOption{"For the web", Action::recipe(defaultRecipe().id), QString("arrow.left.arrow.right")}));
    EXPECT_EQ(slice.options[1],
              (DialOption{"Cut", Action::recipe(four[1].id), QString("person.and.background.dotted")}));
    // "Small" resizes and then compresses, and the symbol shown is the one for compressing.
    EXPECT_EQ(slice.options[2].symbol, "arrow.down.right.and.arrow.up.left"); // the last step's symbol

    // A name the text table does not hold stays as typed.
    setTurkishUI(true);
    EXPECT_EQ(recipeSlice(makeFileDial(FileKind::image, 1), {four[3]}).slices[0].title, "Fourth");
    // With several recipes the slice bears the general title, which does follow the language.
    EXPECT_EQ(recipeSlice(makeFileDial(FileKind::image, 1), four).slices[0].title, localize("Recipes"));
}
