#pragma once

#include "core/Recipe.h"
#include "settings/SettingsTabs.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrove {

class Settings;
class SettingsPorts;
class RecipeCard;
class Switch;

// The changes the Recipes tab makes to the stored recipes, each stored at once. An edit names
// its recipe by id, so it never changes a copy that was drawn before; one for a recipe that is
// gone changes nothing.
namespace RecipeEdits {
void add(Settings& settings, const Recipe& recipe);
void updateRecipe(Settings& settings, const QUuid& id, const std::function<void(Recipe&)>& change);
void deleteRecipe(Settings& settings, const QUuid& id);
// The step at `at` and the one before it change places; the first step stays.
void moveStepUp(Settings& settings, const QUuid& id, int at);
// The step at `at` goes; a recipe's last step stays.
void deleteStep(Settings& settings, const QUuid& id, int at);
// An empty recipe for a recipe dial: one step of the dial's first kind with its first value.
Recipe emptyRecipe(const QString& dialKey);
// Where a new step of `kind` goes: at the end, or before a last "pictures" or "gif" step.
void addStep(Recipe& recipe, RecipeStep::Kind kind);
// Whether the recipe has no step of the kind yet.
bool canAddKind(const Recipe& recipe, RecipeStep::Kind kind);
bool lastIsPicturesOrGif(const Recipe& recipe);
} // namespace RecipeEdits

// The Recipes tab: one card per recipe of the chosen dial, opening into its editor, and the
// "New recipe" menu. Widgets are kept and updated in place as the settings change, so typing a
// name never loses the field's focus or its cursor.
class RecipesPane final : public QWidget {
    Q_OBJECT
public:
    RecipesPane(Settings& settings, DialChoice choice, SettingsPorts& ports, QWidget* parent = nullptr);

    QString dialKey() const;
    QList<Recipe> listedRecipes() const;
    const std::optional<QUuid>& openRecipe() const { return open_; }
    void toggleOpen(const QUuid& id);
    void addRecipe(const Recipe& recipe);
    void newRecipe();

    RecipeCard* card(const QUuid& id) const;
    QPushButton* newRecipeButton() const { return new_; }
    QLabel* note() const { return note_; }
    QLabel* detail() const { return detail_; }

private:
    void refresh();

    Settings& settings_;
    const DialChoice choice_;
    SettingsPorts& ports_;
    std::optional<QUuid> open_;
    QLabel* detail_;
    QVBoxLayout* cards_;
    QList<RecipeCard*> shown_;
    QLabel* note_;
    QPushButton* new_;
};

// One recipe: its header (name and the steps in a line) and, when open, its editor.
class RecipeCard final : public QWidget {
    Q_OBJECT
public:
    RecipeCard(Settings& settings, SettingsPorts& ports, const QString& dialKey, const Recipe& recipe, bool open,
               QWidget* parent);
    const QUuid& id() const { return id_; }
    // Shows the stored recipe, keeping what is being typed.
    void show(const Recipe& recipe);

    QPushButton* header() const { return header_; }
    QLineEdit* nameField() const { return name_; }
    QPushButton* addStepButton() const { return addStep_; }
    QPushButton* moveUpButton(int step) const;
    QPushButton* deleteStepButton(int step) const;
    QPushButton* clearFolderButton() const { return clearFolder_; }
    QPushButton* changeFolderButton() const { return changeFolder_; }
    QPushButton* deleteButton() const { return delete_; }
    QLabel* folderLabel() const { return folder_; }
    QLabel* summary() const { return summary_; }
    Switch* namesFileSwitch() const { return namesFile_; }

Q_SIGNALS:
    void toggled();

private:
    void rebuildSteps(const Recipe& recipe);
    // The folder the recipe's results go to, as the user picks it; nothing changes on cancel.
    void chooseRecipeFolder();

    Settings& settings_;
    SettingsPorts& ports_;
    const QString dialKey_;
    const QUuid id_;
    QList<QPair<QUuid, RecipeStep::Kind>> shownSteps_;
    QPushButton* header_;
    QLabel* title_;
    QLabel* summary_;
    QLabel* chevron_;
    QWidget* editor_ = nullptr;
    QLineEdit* name_ = nullptr;
    QVBoxLayout* steps_ = nullptr;
    QList<QWidget*> stepRows_;
    QPushButton* addStep_ = nullptr;
    QLabel* folder_ = nullptr;
    QPushButton* clearFolder_ = nullptr;
    QPushButton* changeFolder_ = nullptr;
    Switch* namesFile_ = nullptr;
    QPushButton* delete_ = nullptr;
};

} // namespace kestrove
