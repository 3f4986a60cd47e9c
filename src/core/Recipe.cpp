/*
 * Turns recipes and their steps into stored JSON and back, lists the kinds and values a step can
 * take, and gathers a dial's recipes into one slice at its front. A constant table, indexed by the
 * kind's number, supplies the stored name, title and symbol of a kind. Reading goes from
 * recipesFromJson through recipeFromJson to stepFromJson, and writing from recipesToJson through
 * recipeToJson. Building the slice starts with recipesOfDial, and the later code relies on its
 * dropping recipes without steps.
 */
#include "core/Recipe.h"

#include "core/Texts.h"

namespace kestrove {

namespace {

using SK = RecipeStep::Kind;

// The row of one kind. The pointers refer to string literals, so a row owns nothing and the table
// can be constexpr.
struct StepKindEntry {
    SK kind;
    // Goes into saved records and is compared exactly on reading, so changing it makes recipes
    // saved with the earlier text unreadable.
    const char* stored;
    // The English key; title() passes it to localize at each call, so the table holds no
    // translated text.
    const char* title;
    const char* symbol;
    const char* dial;
};

// Declaration order.
constexpr StepKindEntry stepKindTable[] = {
    {SK::resize, "resize", "Longest side", "arrow.up.left.and.arrow.down.right", "image"},
    {SK::cutOut, "cutOut", "Remove background", "person.and.background.dotted", "image"},
    {SK::details, "details", "Remove place and camera details", "location.slash", "image"},
    {SK::convertImage, "convertImage", "Convert", "arrow.left.arrow.right", "image"},
    {SK::compressImage, "compressImage", "Compress", "arrow.down.right.and.arrow.up.left", "image"},
    {SK::searchable, "searchable", "Make searchable", "text.magnifyingglass", "pdf"},
    {SK::compressPDF, "compressPDF", "Compress", "arrow.down.right.and.arrow.up.left", "pdf"},
    {SK::numbers, "numbers", "Page numbers", "number", "pdf"},
    {SK::pictures, "pictures", "Pages to pictures", "photo.on.rectangle", "pdf"},
    {SK::compressVideo, "compressVideo", "Compress", "arrow.down.right.and.arrow.up.left", "video"},
    {SK::mute, "mute", "Remove the sound", "speaker.slash", "video"},
    {SK::speedVideo, "speedVideo", "Speed", "gauge.with.needle", "video"},
    {SK::fit, "fit", "Stay under", "scalemass", "video"},
    {SK::gif, "gif", "Make GIF", "photo.stack", "video"},
    {SK::speedAudio, "speedAudio", "Speed", "gauge.with.needle", "audio"},
    {SK::compressAudio, "compressAudio", "Compress", "arrow.down.right.and.arrow.up.left", "audio"},
    {SK::convertAudio, "convertAudio", "Convert", "arrow.left.arrow.right", "audio"},
};

constexpr bool stepTableFollowsDeclarationOrder()
{
    for (std::size_t i = 0; i < std::size(stepKindTable); ++i)
        if (static_cast<std::size_t>(stepKindTable[i].kind) != i) return false;
    return true;
}
// entry() indexes without searching, so swapped rows would give a kind the texts of another; here
// they stop the build. Adding a row also means raising the count from 17.
static_assert(std::size(stepKindTable) == 17 && stepTableFollowsDeclarationOrder());

// There is no range check, so the kind must be a declared case. Stored text becomes a kind through
// stepKindFromText, which yields only kinds from the table.
const StepKindEntry& entry(SK kind)
{
    return stepKindTable[static_cast<std::size_t>(kind)];
}

// The unit goes into the label alone: 1600 with " px" gives the value "1600" and the label "1600
// px".
QList<ValueChoice> numberChoices(std::initializer_list<int> numbers, const QString& unit)
{
    QList<ValueChoice> choices;
    for (int n : numbers) choices << ValueChoice{QString::number(n), QString::number(n) + unit};
    return choices;
}

QList<ValueChoice> speedChoices()
{
    QList<ValueChoice> choices;
    for (MediaSpeed speed : allMediaSpeeds) choices << ValueChoice{decimalText(speedFactor(speed)), title(speed)};
    return choices;
}

// The identifier must be a well-formed UUID, since fromString answers anything else with the null
// one.
RecipeStep step(const char* id, SK kind, const char* value)
{
    return RecipeStep{QUuid::fromString(QLatin1String(id)), kind, QString::fromLatin1(value)};
}

// Draws new identifiers for the recipe and its steps at each call, so two results for the same
// arguments don't compare equal.
Recipe starter(const char* name, const QString& key, std::initializer_list<std::pair<SK, const char*>> steps)
{
    Recipe recipe{QUuid::createUuid(), QString::fromUtf8(name), key, {}, std::nullopt, true};
    for (const auto& [kind, value] : steps)
        recipe.steps << RecipeStep{QUuid::createUuid(), kind, QString::fromLatin1(value)};
    return recipe;
}

// Upper case without braces gives 36 characters, the length readUuid asks for.
QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The length is tested before parsing because fromString also takes the form in braces, which has
// 38 characters.
std::optional<QUuid> readUuid(const QJsonValue& value)
{
    // The standard form only: 36 characters, hex digits in either case, no braces.
    if (!value.isString() || value.toString().size() != 36) return std::nullopt;
    const QString text = value.toString();
    const QUuid id = QUuid::fromString(text);
    // A text that is no identifier reads as the null one; the null identifier itself, written
    // out in full, is still an identifier.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000")) return std::nullopt;
    return id;
}

// The value is kept as it stands, without a check against valueChoices: a resize to "1000", which
// isn't among the choices, is still read.
std::optional<RecipeStep> stepFromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = readUuid(object.value(QLatin1String("id")));
    const QJsonValue kindValue = object.value(QLatin1String("kind"));
    const QJsonValue stepValue = object.value(QLatin1String("value"));
    if (!id || !kindValue.isString() || !stepValue.isString()) return std::nullopt;
    const auto kind = stepKindFromText(kindValue.toString());
    if (!kind) return std::nullopt;
    return RecipeStep{*id, *kind, stepValue.toString()};
}

} // namespace

const QList<RecipeStep::Kind>& allStepKinds()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<SK> kinds = [] {
        QList<SK> list;
        for (const auto& e : stepKindTable) list << e.kind;
        return list;
    }();
    return kinds;
}

QString storedText(RecipeStep::Kind kind)
{
    return QString::fromLatin1(entry(kind).stored);
}

// Compares with case, so "cutOut" gives a kind and "cutout" gives none.
std::optional<RecipeStep::Kind> stepKindFromText(const QString& text)
{
    for (const auto& e : stepKindTable)
        if (text == QLatin1String(e.stored)) return e.kind;
    return std::nullopt;
}

QString title(RecipeStep::Kind kind)
{
    return localize(entry(kind).title);
}

QString symbol(RecipeStep::Kind kind)
{
    return QString::fromLatin1(entry(kind).symbol);
}

QList<ValueChoice> valueChoices(RecipeStep::Kind kind)
{
    switch (kind) {
    // The order is kept as written, not sorted: 1600, the size defaultRecipe uses, comes first.
    case SK::resize: return numberChoices({1600, 800, 1200, 2400, 3840}, QStringLiteral(" px"));
    case SK::fit: return numberChoices({10, 20, 25, 50, 100}, QStringLiteral(" MB"));
    case SK::compressAudio: {
        QList<ValueChoice> choices;
        for (AudioSize size : allAudioSizes) choices << ValueChoice{QString::number(rawValue(size)), title(size)};
        return choices;
    }
    case SK::convertImage: {
        QList<ValueChoice> choices;
        // The lowered title is the stored form: a format titled "JPG" is stored as "jpg", the
        // spelling used in defaultRecipe and starterRecipes.
        for (ImageFormat format : allImageFormats) choices << ValueChoice{title(format).toLower(), title(format)};
        return choices;
    }
    case SK::convertAudio: {
        QList<ValueChoice> choices;
        for (AudioFormat format : allAudioFormats) choices << ValueChoice{title(format).toLower(), title(format)};
        return choices;
    }
    case SK::compressImage: {
        QList<ValueChoice> choices;
        for (ImageQuality quality : allImageQualities) choices << ValueChoice{englishLabel(quality), title(quality)};
        return choices;
    }
    case SK::compressVideo: {
        QList<ValueChoice> choices;
        for (VideoSize size : allVideoSizes) choices << ValueChoice{title(size), title(size)};
        return choices;
    }
    case SK::speedVideo:
    case SK::speedAudio: return speedChoices();
    // Kinds without choices, such as cutOut and mute, end here, and so does a new kind until it
    // gets its own case.
    default: return {};
    }
}

// The order is separate from the table's: for "pdf", numbers comes before compressPDF here and
// after it there. A new kind has to be added here as well to be offered.
QList<RecipeStep::Kind> kindsForDial(const QString& key)
{
    if (key == QLatin1String("image"))
        return {SK::resize, SK::cutOut, SK::details, SK::convertImage, SK::compressImage};
    if (key == QLatin1String("pdf")) return {SK::searchable, SK::numbers, SK::compressPDF, SK::pictures};
    if (key == QLatin1String("video")) return {SK::compressVideo, SK::fit, SK::mute, SK::speedVideo, SK::gif};
    if (key == QLatin1String("audio")) return {SK::speedAudio, SK::compressAudio, SK::convertAudio};
    return {};
}

// Asks kindsForDial instead of keeping its own list of keys: "pdf" has kinds and comes back
// unchanged, "quick" has none and becomes "image".
QString recipeDialKey(const QString& choice)
{
    return kindsForDial(choice).isEmpty() ? QStringLiteral("image") : choice;
}

// The choice is mapped first, so an image recipe belongs to "quick" as well as to "image". The
// recipe's own dial isn't mapped and must match exactly.
bool belongsToChoice(const Recipe& recipe, const QString& choice)
{
    return recipe.dial == recipeDialKey(choice);
}

const Recipe& defaultRecipe()
{
    static const Recipe recipe{
        QUuid::fromString(QLatin1String("D4A6D1A1-0000-4000-8000-000000000001")),
        QStringLiteral("For the web"),
        QStringLiteral("image"),
        {step("D4A6D1A1-0000-4000-8000-000000000011", SK::resize, "1600"),
         step("D4A6D1A1-0000-4000-8000-000000000012", SK::details, ""),
         step("D4A6D1A1-0000-4000-8000-000000000013", SK::convertImage, "jpg")},
        std::nullopt,
        true,
    };
    return recipe;
}

// The first image recipe has the same kinds and values as defaultRecipe but new identifiers, so
// the two don't compare equal.
QList<Recipe> starterRecipes(const QString& key)
{
    if (key == QLatin1String("image"))
        return {starter("For the web", key, {{SK::resize, "1600"}, {SK::details, ""}, {SK::convertImage, "jpg"}}),
                starter("Product photo", key, {{SK::cutOut, ""}, {SK::resize, "1200"}, {SK::convertImage, "png"}})};
    if (key == QLatin1String("pdf"))
        return {starter("Clean up a scan", key, {{SK::searchable, ""}, {SK::compressPDF, ""}})};
    if (key == QLatin1String("video")) return {starter("Ready for email", key, {{SK::fit, "20"}})};
    if (key == QLatin1String("audio")) return {starter("Easy to send", key, {{SK::compressAudio, "64"}})};
    return {};
}

QList<Recipe> recipesOfDial(const QList<Recipe>& recipes, const QString& key)
{
    QList<Recipe> matching;
    for (const Recipe& recipe : recipes)
        if (recipe.dial == key && !recipe.steps.isEmpty()) matching << recipe;
    return matching;
}

QStringList stepTitles(const QList<RecipeStep>& steps)
{
    QStringList titles;
    for (const RecipeStep& s : steps) titles << title(s.kind);
    return titles;
}

QJsonObject recipeToJson(const Recipe& recipe)
{
    QJsonArray steps;
    for (const RecipeStep& s : recipe.steps)
        steps.append(QJsonObject{{"id", uuidText(s.id)}, {"kind", storedText(s.kind)}, {"value", s.value}});
    QJsonObject object{{"id", uuidText(recipe.id)},
                       {"name", recipe.name},
                       {"dial", recipe.dial},
                       {"steps", steps},
                       {"namesFile", recipe.namesFile}};
    // The key is left out when no folder is set, because an empty text would read back as a folder
    // that is set.
    if (recipe.folder) object.insert(QLatin1String("folder"), *recipe.folder);
    return object;
}

std::optional<Recipe> recipeFromJson(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = readUuid(object.value(QLatin1String("id")));
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue dial = object.value(QLatin1String("dial"));
    const QJsonValue steps = object.value(QLatin1String("steps"));
    const QJsonValue namesFile = object.value(QLatin1String("namesFile"));
    const QJsonValue folder = object.value(QLatin1String("folder"));
    // A missing key gives an undefined value, which fails these type tests just as a wrong type
    // does. The text of the dial isn't compared with the known keys.
    if (!id || !name.isString() || !dial.isString() || !steps.isArray() || !namesFile.isBool()) return std::nullopt;
    // "folder" may be left out or null; anything else but a text is a damaged record.
    if (!folder.isUndefined() && !folder.isNull() && !folder.isString()) return std::nullopt;

    Recipe recipe{*id, name.toString(), dial.toString(), {}, std::nullopt, namesFile.toBool()};
    if (folder.isString()) recipe.folder = folder.toString();
    for (const QJsonValue& stepValue : steps.toArray()) {
        auto s = stepFromJson(stepValue);
        // One unreadable step gives up the whole recipe; keeping the others would leave a recipe
        // that does something else under the same name.
        if (!s) return std::nullopt;
        recipe.steps << *s;
    }
    return recipe;
}

QJsonArray recipesToJson(const QList<Recipe>& recipes)
{
    QJsonArray array;
    for (const Recipe& recipe : recipes) array.append(recipeToJson(recipe));
    return array;
}

QList<Recipe> recipesFromJson(const QJsonValue& value)
{
    if (!value.isArray()) return {defaultRecipe()};
    // One damaged record costs only itself, never the user's other recipes.
    QList<Recipe> recipes;
    // Stored order is kept: if the second of three records can't be read, the first and third
    // remain, in that order.
    for (const QJsonValue& record : value.toArray())
        if (auto recipe = recipeFromJson(record)) recipes << *recipe;
    return recipes;
}

Dial recipeSlice(const Dial& dial, const QList<Recipe>& recipes)
{
    const QList<Recipe> matching = recipesOfDial(recipes, dial.key);
    if (matching.isEmpty()) return dial;

    const QString wand = QStringLiteral("wand.and.stars");
    DialSlice slice;
    // A single recipe becomes the slice's own action; two or more share a slice that lists them.
    if (matching.size() == 1) {
        const Recipe& only = matching.first();
        slice = DialSlice{localize(only.name), wand, Action::recipe(only.id), {}, QStringLiteral("recipes")};
    } else {
        QList<DialOption> options;
        // With five matching recipes the last two get no option; with two, mid returns both.
        // last() needs a step to be there, which recipesOfDial has made sure of.
        for (const Recipe& recipe : matching.mid(0, 3))
            options << DialOption{localize(recipe.name), Action::recipe(recipe.id), symbol(recipe.steps.last().kind)};
        slice = DialSlice{localize("Recipes"), wand, Action::Kind::more, options, QStringLiteral("recipes")};
    }
    // The argument is const, so the slice goes into a copy, where the existing slices move back by
    // one place.
    Dial result = dial;
    result.slices.prepend(slice);
    return result;
}

} // namespace kestrove
