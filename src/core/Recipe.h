#pragma once

#include "core/Dial.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace kestrove {

// One tool step of a recipe.
struct RecipeStep {
    enum class Kind {
        resize,
        cutOut,
        details,
        convertImage,
        compressImage,
        searchable,
        compressPDF,
        numbers,
        pictures,
        compressVideo,
        mute,
        speedVideo,
        fit,
        gif,
        speedAudio,
        compressAudio,
        convertAudio,
    };

    QUuid id;
    Kind kind = Kind::resize;
    QString value; // the step's choice in its stored form; empty for kinds without choices

    friend bool operator==(const RecipeStep&, const RecipeStep&) = default;
};

// Every step kind, in declaration order.
const QList<RecipeStep::Kind>& allStepKinds();

// The stored text of a kind is its case name ("cutOut"); any other text names no kind.
QString storedText(RecipeStep::Kind kind);
std::optional<RecipeStep::Kind> stepKindFromText(const QString& text);

QString title(RecipeStep::Kind kind);  // through localize: "Longest side", "Remove background", ...
QString symbol(RecipeStep::Kind kind); // symbol name

// One choice of a step: the stored value and the label shown for it.
struct ValueChoice {
    QString value;
    QString label;

    friend bool operator==(const ValueChoice&, const ValueChoice&) = default;
};

// The choices of a kind in their order; empty for kinds without choices.
QList<ValueChoice> valueChoices(RecipeStep::Kind kind);

// The kinds offered for a recipe dial key ("image", "pdf", "video", "audio"); empty for others.
QList<RecipeStep::Kind> kindsForDial(const QString& key);

struct Recipe;

// The recipe dial key for a dial choice of the settings window, given as its stored text
// ("quick", "image", ..., "app"): the choice itself when recipes can be made for it, else
// "image".
QString recipeDialKey(const QString& choice);

// Whether the recipe belongs to the settings window's dial choice.
bool belongsToChoice(const Recipe& recipe, const QString& choice);

// A named list of tool steps for one file dial.
struct Recipe {
    QUuid id;
    QString name; // shown through localize, so the built-in names come out translated
    QString dial; // "image", "pdf", "video" or "audio"
    QList<RecipeStep> steps;
    std::optional<QString> folder; // absolute path of the results folder; none = the usual place
    bool namesFile = true;         // add the recipe's name to each result's file name

    friend bool operator==(const Recipe&, const Recipe&) = default;
};

// The one built-in recipe, "For the web", with fixed identifiers.
const Recipe& defaultRecipe();

// Suggested recipes for a dial key, with new random identifiers.
QList<Recipe> starterRecipes(const QString& key);

// The recipes of a dial that have at least one step, in stored order.
QList<Recipe> recipesOfDial(const QList<Recipe>& recipes, const QString& key);

// The titles of the steps' kinds, in step order.
QStringList stepTitles(const QList<RecipeStep>& steps);

// The stored forms. A record is read strictly: every key but "folder" must be there with the
// right type, and "kind" must name a kind; otherwise it gives none.
QJsonObject recipeToJson(const Recipe& recipe);
std::optional<Recipe> recipeFromJson(const QJsonValue& value);

QJsonArray recipesToJson(const QList<Recipe>& recipes);
// The stored list: a value that is no array gives the default list (only defaultRecipe); in an
// array a record that cannot be read is skipped alone and the rest are kept; an empty array
// stays empty.
QList<Recipe> recipesFromJson(const QJsonValue& value);

// The dial with its recipe slice in front, when recipes with steps belong to the dial's key;
// otherwise the dial unchanged.
Dial recipeSlice(const Dial& dial, const QList<Recipe>& recipes);

} // namespace kestrove
