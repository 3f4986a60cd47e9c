/*
 * Drives a RecipesPane through its own widgets and compares what it shows with what the settings
 * hold, in memory and in places in the file. A test prepares the settings first, builds the pane
 * over them, and reaches a recipe's card by the recipe's id. A recipe has to be open before its
 * step buttons, name field or folder controls are used, so the tests call toggleOpen() or
 * newRecipe() first. Edits travel from a widget to the settings, and the tests look them up there
 * again by id.
 */
#include "settings/RecipesPane.h"

#include "SettingsFixtures.h"
#include "settings/SettingsControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <optional>

using namespace kestrove;
using namespace kestrove::test;
using K = RecipeStep::Kind;

namespace {

class RecipesPaneTest : public SettingsFile {
protected:
    // Gives an empty list both for an unknown id and for a recipe without steps. Comparing kinds
    // leaves out the step ids, which are random and can't be written into an expectation.
    QList<K> kindsOf(const QUuid& id) const
    {
        QList<K> kinds;
        for (const Recipe& r : settings->prefs().recipes)
            if (r.id == id)
                for (const RecipeStep& s : r.steps) kinds << s.kind;
        return kinds;
    }
    // Hides the fixture's stored(), which reads raw JSON from the file; this one reads the
    // settings in memory. The result is a copy, so it has to be fetched again after an edit.
    std::optional<Recipe> stored(const QUuid& id) const
    {
        for (const Recipe& r : settings->prefs().recipes)
            if (r.id == id) return r;
        return std::nullopt;
    }
};

} // namespace

TEST_F(RecipesPaneTest, TheDefaultRecipeShowsItsStepsAndOtherChoicesListImageRecipes)
{
    // The pane is opened for folders but settles on the image dial, as the next checks show.
    RecipesPane pane(*settings, DialChoice::folder, ports);
    pane.show();
    EXPECT_EQ(pane.dialKey(), QStringLiteral("image"));
    EXPECT_TRUE(pane.detail()->text().endsWith(QStringLiteral("Images")));
    ASSERT_EQ(pane.listedRecipes().size(), 1);
    RecipeCard* card = pane.card(defaultRecipe().id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->summary()->toolTip(), QStringLiteral("Longest side → Remove place and camera details → Convert"));
    // isVisible() is also false for a child of a hidden window, so this says something only
    // because the pane was shown.
    EXPECT_FALSE(pane.note()->isVisible());
}

TEST_F(RecipesPaneTest, AnEmptyRecipeIsAddedOpenAndRenamedWithoutLosingTheCursor)
{
    RecipesPane pane(*settings, DialChoice::image, ports);
    pane.show();
    // hasFocus() is true only inside the active window, so the focus check at the end depends on
    // this wait.
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    pane.newRecipe();
    ASSERT_EQ(settings->prefs().recipes.size(), 2);
    const Recipe added = settings->prefs().recipes.last();
    EXPECT_EQ(added.name, QStringLiteral("My recipe"));
    EXPECT_EQ(kindsOf(added.id), QList<K>{K::resize});
    EXPECT_EQ(added.steps.first().value, QStringLiteral("1600"));
    // The new recipe is already open here, so its name field can be used without toggleOpen().
    ASSERT_EQ(pane.openRecipe(), added.id);

    QLineEdit* field = pane.card(added.id)->nameField();
    ASSERT_TRUE(field);
    field->setFocus();
    // With the text selected, typing replaces "My recipe". "Small" leaves the cursor at 5, Left
    // takes it to 4, and "e" lands between the two l's: "Smalel", cursor at 5.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Small"));
    QTest::keyClick(field, Qt::Key_Left);
    QTest::keyClicks(field, QStringLiteral("e"));
    ASSERT_TRUE(stored(added.id));
    EXPECT_EQ(stored(added.id)->name, QStringLiteral("Smalel")) << "every keystroke is stored";
    EXPECT_EQ(reread().recipes.last().name, QStringLiteral("Smalel"));
    // Storing a keystroke changes the settings while the user is still typing. If that built a new
    // field, the cursor and focus would be lost, so the pointer itself is compared.
    EXPECT_EQ(pane.card(added.id)->nameField(), field) << "the field is the same widget";
    EXPECT_EQ(field->cursorPosition(), 5);
    EXPECT_TRUE(field->hasFocus());

    // Empty twice: two recipes of the same name with their own ids.
    pane.newRecipe();
    EXPECT_EQ(settings->prefs().recipes.size(), 3);
    // Index 0 is the default recipe; 1 and 2 are the two added here.
    EXPECT_NE(settings->prefs().recipes[1].id, settings->prefs().recipes[2].id);
}

TEST_F(RecipesPaneTest, StepsAreAddedInTheirPlaceMovedAndDeleted)
{
    // A video recipe that ends with a GIF: a new step goes before it, the GIF stays last.
    Recipe video;
    video.id = QUuid::createUuid();
    video.name = QStringLiteral("Clips");
    video.dial = QStringLiteral("video");
    video.steps = {{QUuid::createUuid(), K::mute, {}}, {QUuid::createUuid(), K::gif, {}}};
    // Stored before the pane is built, so the pane finds the recipe when it first lists them.
    change([&](Prefs& p) { p.recipes << video; });
    RecipesPane pane(*settings, DialChoice::video, ports);
    pane.show();
    pane.toggleOpen(video.id);
    RecipeCard* card = pane.card(video.id);
    ASSERT_TRUE(card && card->addStepButton());

    // popup() emits aboutToShow and returns at once, where exec() would block the test. The
    // actions are read after it, as a user would meet them.
    card->addStepButton()->menu()->popup(QPoint());
    QList<QAction*> offered = card->addStepButton()->menu()->actions();
    QStringList titles;
    for (QAction* a : offered) titles << a->text();
    EXPECT_FALSE(titles.contains(title(K::mute))) << "at most one step of a kind";
    EXPECT_FALSE(titles.contains(title(K::gif)));
    const auto compress =
        std::find_if(offered.cbegin(), offered.cend(), [](QAction* a) { return a->text() == title(K::compressVideo); });
    ASSERT_NE(compress, offered.cend());
    (*compress)->trigger();
    // trigger() runs the action without closing the menu, so it is hidden by hand before the
    // clicks that follow.
    card->addStepButton()->menu()->hide();
    EXPECT_EQ(kindsOf(video.id), (QList<K>{K::mute, K::compressVideo, K::gif}));

    // The card is asked for again after a change of steps instead of trusting the earlier pointer.
    card = pane.card(video.id);
    EXPECT_FALSE(card->moveUpButton(0)->isEnabled());
    EXPECT_FALSE(card->moveUpButton(2)->isEnabled()) << "a GIF step can't move up";
    QTest::mouseClick(card->moveUpButton(1), Qt::LeftButton);
    EXPECT_EQ(kindsOf(video.id), (QList<K>{K::compressVideo, K::mute, K::gif}));
    // After the move, index 1 is the mute step. Deleting it leaves compress and GIF; deleting
    // index 0 then leaves the GIF alone, with its delete button disabled.
    QTest::mouseClick(pane.card(video.id)->deleteStepButton(1), Qt::LeftButton);
    EXPECT_EQ(kindsOf(video.id), (QList<K>{K::compressVideo, K::gif}));
    QTest::mouseClick(pane.card(video.id)->deleteStepButton(0), Qt::LeftButton);
    EXPECT_FALSE(pane.card(video.id)->deleteStepButton(0)->isEnabled()) << "the only step stays";
}

TEST_F(RecipesPaneTest, TheFolderTheNameSwitchAndDeletingTheRecipe)
{
    RecipesPane pane(*settings, DialChoice::image, ports);
    pane.show();
    const QUuid id = defaultRecipe().id;
    pane.toggleOpen(id);
    RecipeCard* card = pane.card(id);
    EXPECT_EQ(card->folderLabel()->text(), QStringLiteral("The usual place"));
    EXPECT_FALSE(card->clearFolderButton()->isVisible());

    // The answer must be set before the click, since the fake dialog returns it at once. The full
    // path is stored, while the label shows just its last part.
    ports.folderAnswer = folder.filePath(QStringLiteral("Web pictures"));
    QTest::mouseClick(card->changeFolderButton(), Qt::LeftButton);
    ASSERT_TRUE(stored(id));
    EXPECT_EQ(stored(id)->folder.value_or(QString()), folder.filePath(QStringLiteral("Web pictures")));
    EXPECT_EQ(card->folderLabel()->text(), QStringLiteral("Web pictures"));
    QTest::mouseClick(card->clearFolderButton(), Qt::LeftButton);
    ASSERT_TRUE(stored(id));
    // Clearing removes the value altogether; an empty string would still count as a folder of its
    // own.
    EXPECT_FALSE(stored(id)->folder.has_value());

    QTest::mouseClick(card->namesFileSwitch(), Qt::LeftButton);
    EXPECT_FALSE(reread().recipes.first().namesFile);

    QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
    EXPECT_TRUE(settings->prefs().recipes.isEmpty());
    // The empty list has to survive a reload. A fresh file yields the default recipe, so a deleted
    // last recipe must not read back as a fresh start.
    EXPECT_TRUE(reread().recipes.isEmpty());
    EXPECT_FALSE(pane.card(id));
}
