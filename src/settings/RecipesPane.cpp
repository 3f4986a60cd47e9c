/*
 * Lists the recipes of one dial as cards, of which at most the one whose id is in open_ has an
 * editor. The editor's controls do not change the card directly: they call RecipeEdits with the
 * recipe's id, which alters a copy of the stored Prefs and writes it back. Settings::changed then
 * leads to RecipesPane::refresh(), which passes the stored recipe to RecipeCard::show(). Cards and
 * step rows are kept while the identifiers behind them stay the same, so typing in a field is not
 * interrupted by its own edit being stored.
 */
#include "settings/RecipesPane.h"

#include "core/Colour.h"
#include "core/Format.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "platform/desktop/Icons.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsPorts.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrove {

namespace {

QString secondary()
{
    return QStringLiteral("color: rgba(255,255,255,140);");
}

// One line that ends in "…" where it runs out of room; the whole text is its tooltip.
class ElidedLine final : public QLabel {
public:
    using QLabel::QLabel;
    // The label's own text is the shortened one, so the whole text is kept apart: eliding the
    // label's text again after the card grows could not bring back what was cut.
    void setWholeText(const QString& text)
    {
        whole_ = text;
        setToolTip(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(whole_, Qt::ElideRight, contentsRect().width())); }
    QString whole_;
};

QIcon iconOf(const QString& symbol, const QColor& colour = QColor(255, 255, 255, 220))
{
    // The last argument is the pixel ratio, which other callers here take from a widget. There is
    // no widget at hand in this function, so a fixed 2 is passed.
    return QIcon(platform::symbolPixmap(symbol, 14, colour, 2));
}

QPushButton* plainButton(const QString& symbol, const QString& accessible, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIcon(iconOf(symbol));
    button->setAccessibleName(accessible);
    button->setFlat(true);
    button->setFixedSize(24, 24);
    return button;
}

bool isPicturesOrGif(RecipeStep::Kind kind)
{
    return kind == RecipeStep::Kind::pictures || kind == RecipeStep::Kind::gif;
}

} // namespace

namespace RecipeEdits {

void add(Settings& settings, const Recipe& recipe)
{
    Prefs p = settings.prefs();
    p.recipes << recipe;
    settings.setPrefs(p);
}

// The way to change one stored recipe. It is looked up by id at the time of the edit, because its
// position or contents may have changed since the card was made. For an id that is no longer
// stored, `change` is not called and nothing is written.
void updateRecipe(Settings& settings, const QUuid& id, const std::function<void(Recipe&)>& change)
{
    Prefs p = settings.prefs();
    const auto found = std::find_if(p.recipes.begin(), p.recipes.end(), [&](const Recipe& r) { return r.id == id; });
    if (found == p.recipes.end()) return;
    change(*found);
    settings.setPrefs(p);
}

void deleteRecipe(Settings& settings, const QUuid& id)
{
    Prefs p = settings.prefs();
    p.recipes.removeIf([&](const Recipe& r) { return r.id == id; });
    settings.setPrefs(p);
}

void moveStepUp(Settings& settings, const QUuid& id, int at)
{
    updateRecipe(settings, id, [at](Recipe& r) {
        // The first step has nothing above it, and an index past the end is ignored. With steps A,
        // B, C and `at` 2 the result is A, C, B. Which kinds may move is not checked here; the
        // row's button decides that.
        if (at > 0 && at < r.steps.size()) r.steps.swapItemsAt(at, at - 1);
    });
}

void deleteStep(Settings& settings, const QUuid& id, int at)
{
    updateRecipe(settings, id, [at](Recipe& r) {
        // The last remaining step is kept, so a recipe is not emptied by deleting its steps. The
        // row disables its delete button by the same rule.
        if (at < r.steps.size() && r.steps.size() > 1) r.steps.removeAt(at);
    });
}

// Starts with one step, the first kind the dial offers with the first of its values, so that the
// recipe does something from the start. A kind without choices gets an empty value, and a dial
// without kinds gives a recipe without steps.
Recipe emptyRecipe(const QString& dialKey)
{
    Recipe recipe;
    recipe.id = QUuid::createUuid();
    recipe.name = localize("My recipe");
    recipe.dial = dialKey;
    const QList<RecipeStep::Kind> kinds = kindsForDial(dialKey);
    if (!kinds.isEmpty()) {
        const QList<ValueChoice> values = valueChoices(kinds.first());
        recipe.steps << RecipeStep{QUuid::createUuid(), kinds.first(),
                                   values.isEmpty() ? QString() : values.first().value};
    }
    return recipe;
}

bool lastIsPicturesOrGif(const Recipe& recipe)
{
    return !recipe.steps.isEmpty() && isPicturesOrGif(recipe.steps.last().kind);
}

// A recipe holds each kind at most once. An empty recipe takes any kind.
bool canAddKind(const Recipe& recipe, RecipeStep::Kind kind)
{
    return std::none_of(recipe.steps.cbegin(), recipe.steps.cend(),
                        [kind](const RecipeStep& s) { return s.kind == kind; });
}

// A new step goes to the end, except that a closing pictures or gif step stays last. With three
// steps ending in gif, `at` is 3 - 1 = 2, so the new step becomes the third and gif the fourth.
// Adding a second step of that sort would put it before the first; the card's menu prevents this
// by disabling the entry.
void addStep(Recipe& recipe, RecipeStep::Kind kind)
{
    const QList<ValueChoice> values = valueChoices(kind);
    const RecipeStep step{QUuid::createUuid(), kind, values.isEmpty() ? QString() : values.first().value};
    const qsizetype at = recipe.steps.size() - (lastIsPicturesOrGif(recipe) ? 1 : 0);
    recipe.steps.insert(at, step);
}

} // namespace RecipeEdits

// ---- the pane

RecipesPane::RecipesPane(Settings& settings, DialChoice choice, SettingsPorts& ports, QWidget* parent)
    : QWidget(parent), settings_(settings), choice_(choice), ports_(ports)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* heading = new QLabel(localize("Recipes"), this);
    heading->setFont(settingsFont(28, QFont::Bold));
    detail_ = new QLabel(this);
    detail_->setFont(settingsFont(13));
    detail_->setStyleSheet(secondary());
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(heading);
    header->addWidget(detail_);
    layout->addLayout(header);

    cards_ = new QVBoxLayout;
    cards_->setSpacing(10);
    layout->addLayout(cards_);
    note_ = new QLabel(format(localize("The first %d are on the dial."), 3), this);
    note_->setFont(settingsFont(12));
    note_->setStyleSheet(secondary());
    layout->addWidget(note_);

    new_ = new QPushButton(iconOf(QStringLiteral("plus")), localize("New recipe"), this);
    auto* menu = new QMenu(new_);
    // Filled each time it opens. Each entry captures its recipe by value, since the list from
    // starterRecipes() is gone by the time an entry is chosen.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // The suggestions get new identifiers each time, so adding one twice gives two recipes.
        menu->clear();
        for (const Recipe& suggestion : starterRecipes(dialKey()))
            menu->addAction(localize(suggestion.name), this, [this, suggestion] { addRecipe(suggestion); });
        menu->addSeparator();
        menu->addAction(localize("Empty recipe"), this, [this] { newRecipe(); });
    });
    new_->setMenu(menu);
    layout->addWidget(new_, 0, Qt::AlignLeft);

    connect(&settings_, &Settings::changed, this, &RecipesPane::refresh);
    refresh();
}

QString RecipesPane::dialKey() const
{
    return recipeDialKey(caseName(choice_));
}

// Keeps the stored order, on which refresh() relies when it compares this list with the cards on
// screen.
QList<Recipe> RecipesPane::listedRecipes() const
{
    QList<Recipe> listed;
    for (const Recipe& recipe : settings_.prefs().recipes)
        if (belongsToChoice(recipe, caseName(choice_))) listed << recipe;
    return listed;
}

// Opens the given card, or closes it if it was the open one. Whether a card has an editor is
// settled in its constructor, so a kept card could not change over. Emptying shown_ makes
// refresh() find a different list and build the cards anew.
void RecipesPane::toggleOpen(const QUuid& id)
{
    open_ = open_ == id ? std::nullopt : std::optional<QUuid>(id);
    // Opening or closing a card rebuilds the list; nothing is being typed then.
    qDeleteAll(shown_);
    shown_.clear();
    refresh();
}

void RecipesPane::addRecipe(const Recipe& recipe)
{
    // Set before the recipe is stored, because storing it can already rebuild the list through
    // Settings::changed, and the new card has to be made open at that point. The card that was
    // open until now comes back closed.
    open_ = recipe.id;
    qDeleteAll(shown_);
    shown_.clear();
    RecipeEdits::add(settings_, recipe);
    refresh();
}

void RecipesPane::newRecipe()
{
    addRecipe(RecipeEdits::emptyRecipe(dialKey()));
}

// Null when no card on screen has this id, for instance because the recipe belongs to another
// dial.
RecipeCard* RecipesPane::card(const QUuid& id) const
{
    for (RecipeCard* card : shown_)
        if (card->id() == id) return card;
    return nullptr;
}

void RecipesPane::refresh()
{
    // The title is looked up by the key the recipes are filed under, not taken from choice_. It
    // stays empty if no choice has that key as its name.
    QString dialTitle;
    for (DialChoice c : allCases<DialChoice>())
        if (caseName(c) == dialKey()) dialTitle = title(c);
    detail_->setText(format(localize("Several steps in one drop. These are for: %@"), dialTitle));

    const QList<Recipe> listed = listedRecipes();
    // The same recipes in the same order keep their cards, which update in place.
    bool same = listed.size() == shown_.size();
    for (qsizetype i = 0; same && i < listed.size(); ++i) same = shown_[i]->id() == listed[i].id;
    if (same) {
        for (qsizetype i = 0; i < listed.size(); ++i) shown_[i]->show(listed[i]);
    } else {
        // The cards belong to the pane and shown_ lists them. A destroyed widget also leaves its
        // layout, so cards_ needs no clearing of its own.
        qDeleteAll(shown_);
        shown_.clear();
        for (const Recipe& recipe : listed) {
            auto* card = new RecipeCard(settings_, ports_, dialKey(), recipe, open_ == recipe.id, this);
            // Copied for the lambda, because `recipe` refers into the local list, which ends with
            // this call.
            const QUuid id = recipe.id;
            connect(card, &RecipeCard::toggled, this, [this, id] { toggleOpen(id); });
            cards_->addWidget(card);
            shown_ << card;
        }
    }
    // The note says that the first 3 are on the dial, so it is of use only from the fourth recipe
    // on.
    note_->setVisible(listed.size() >= 4);
}

// ---- one card

RecipeCard::RecipeCard(Settings& settings, SettingsPorts& ports, const QString& dialKey, const Recipe& recipe,
                       bool open, QWidget* parent)
    : QWidget(parent), settings_(settings), ports_(ports), dialKey_(dialKey), id_(recipe.id)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new GroupPanel(this);
    outer->addWidget(frame);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    header_ = new QPushButton(frame);
    header_->setFlat(true);
    header_->setCursor(Qt::PointingHandCursor);
    // A push button takes its size from its own text and icon, not from a layout placed inside it.
    // This one has neither, so the height that holds the badge and the two lines is set by hand.
    header_->setMinimumHeight(40);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(11);
    auto* badge = new QLabel(header_);
    badge->setFixedSize(30, 30);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20); border-radius: 8px;"));
    badge->setPixmap(platform::symbolPixmap(QStringLiteral("wand.and.stars"), 16, Qt::white, devicePixelRatioF()));
    row->addWidget(badge);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    title_ = new QLabel(header_);
    title_->setFont(settingsFont(14, QFont::DemiBold));
    auto* summary = new ElidedLine(header_);
    summary_ = summary;
    summary_->setFont(settingsFont(12));
    summary_->setStyleSheet(secondary());
    // The width of the text is left out of the layout. Otherwise a long list of steps would widen
    // the card instead of being shortened, and the shortened text would in turn affect the width
    // it is cut to.
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title_);
    texts->addWidget(summary_);
    row->addLayout(texts, 1);
    chevron_ = new QLabel(header_);
    chevron_->setPixmap(platform::symbolPixmap(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 12,
                                               QColor(255, 255, 255, 140), devicePixelRatioF()));
    row->addWidget(chevron_);
    column->addWidget(header_);
    connect(header_, &QPushButton::clicked, this, &RecipeCard::toggled);
    // The open card lists the steps one by one, so the summary is shown only while it is closed.
    summary_->setVisible(!open);

    // A closed card gets none of these widgets. show() tells the two apart by editor_ and touches
    // the editor's fields only when it is set.
    if (open) {
        editor_ = new QWidget(frame);
        auto* edit = new QVBoxLayout(editor_);
        edit->setContentsMargins(0, 0, 0, 0);
        edit->setSpacing(10);
        name_ = new QLineEdit(editor_);
        name_->setPlaceholderText(localize("Name"));
        edit->addWidget(name_);
        // textEdited is emitted for typing but not for setText(), so show() can fill the field
        // without storing the name again. Each keystroke is stored at once; there is no separate
        // step to save.
        connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
            RecipeEdits::updateRecipe(settings_, id_, [&](Recipe& r) { r.name = text; });
        });
        steps_ = new QVBoxLayout;
        steps_->setSpacing(2);
        edit->addLayout(steps_);

        addStep_ = new QPushButton(localize("Add a step"), editor_);
        addStep_->setMenu(new QMenu(addStep_));
        // Built from the stored recipe each time it opens, because the kinds on offer depend on
        // the steps it has by then. If the recipe is gone, the menu stays empty.
        connect(addStep_->menu(), &QMenu::aboutToShow, this, [this] {
            QMenu* menu = addStep_->menu();
            menu->clear();
            const auto stored = std::find_if(settings_.prefs().recipes.cbegin(), settings_.prefs().recipes.cend(),
                                             [this](const Recipe& r) { return r.id == id_; });
            if (stored == settings_.prefs().recipes.cend()) return;
            const bool endsFixed = RecipeEdits::lastIsPicturesOrGif(*stored);
            for (RecipeStep::Kind kind : kindsForDial(dialKey_)) {
                if (!RecipeEdits::canAddKind(*stored, kind)) continue;
                // The action captures only the kind and finds the recipe again by id when chosen,
                // since `stored` points into the settings and may not outlast this call.
                QAction* action = menu->addAction(iconOf(symbol(kind)), title(kind), this, [this, kind] {
                    RecipeEdits::updateRecipe(settings_, id_, [kind](Recipe& r) { RecipeEdits::addStep(r, kind); });
                });
                // When the recipe already ends in pictures or gif, the other of the two is listed
                // but disabled. With gif at the end, gif itself is skipped above and pictures
                // appears greyed out.
                action->setEnabled(!(endsFixed && isPicturesOrGif(kind)));
            }
        });
        edit->addWidget(addStep_, 0, Qt::AlignLeft);

        auto* divider = new QFrame(editor_);
        divider->setFrameShape(QFrame::HLine);
        divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,30);"));
        edit->addWidget(divider);

        auto* saveTo = new QHBoxLayout;
        auto* saveLabel = new QLabel(localize("Save to"), editor_);
        saveLabel->setFont(settingsFont(13));
        folder_ = new QLabel(editor_);
        folder_->setFont(settingsFont(13));
        folder_->setStyleSheet(secondary());
        clearFolder_ = new QPushButton(localize("Clear"), editor_);
        changeFolder_ = new QPushButton(localize("Change…"), editor_);
        saveTo->addWidget(saveLabel);
        saveTo->addStretch(1);
        saveTo->addWidget(folder_);
        saveTo->addWidget(clearFolder_);
        saveTo->addWidget(changeFolder_);
        edit->addLayout(saveTo);
        // No folder is a state of its own, not an empty path: show() then names the usual place
        // and hides this button.
        connect(clearFolder_, &QPushButton::clicked, this,
                [this] { RecipeEdits::updateRecipe(settings_, id_, [](Recipe& r) { r.folder.reset(); }); });
        connect(changeFolder_, &QPushButton::clicked, this, &RecipeCard::chooseRecipeFolder);

        namesFile_ = new Switch(localize("Add the recipe's name to the file"), editor_);
        edit->addWidget(new Row(localize("Add the recipe's name to the file"), std::nullopt, namesFile_, editor_));
        // Uses clicked, not toggled, because show() calls setChecked() on each refresh and that
        // must not write to the settings.
        connect(namesFile_, &QAbstractButton::clicked, this,
                [this](bool on) { RecipeEdits::updateRecipe(settings_, id_, [on](Recipe& r) { r.namesFile = on; }); });
        delete_ = new QPushButton(localize("Delete recipe"), editor_);
        delete_->setStyleSheet(QStringLiteral("color: #ff6b5a;"));
        edit->addWidget(delete_, 0, Qt::AlignLeft);
        connect(delete_, &QPushButton::clicked, this, [this] { RecipeEdits::deleteRecipe(settings_, id_); });
        column->addWidget(editor_);
    }
    show(recipe);
}

// Runs once at the end of the constructor and again on each refresh that keeps the card, so it has
// to cope with being called repeatedly and must not cause an edit itself.
void RecipeCard::show(const Recipe& recipe)
{
    title_->setText(localize(recipe.name));
    static_cast<ElidedLine*>(summary_)->setWholeText(stepTitles(recipe.steps).join(QStringLiteral(" → ")));
    if (!editor_) return;
    // What the user is typing is what is stored: the field keeps its text, focus and cursor.
    if (!name_->hasFocus() && name_->text() != localize(recipe.name)) name_->setText(localize(recipe.name));
    rebuildSteps(recipe);
    // Shows only the last part of the path: /data/Trips appears as Trips.
    folder_->setText(recipe.folder ? QFileInfo(*recipe.folder).fileName() : localize("The usual place"));
    clearFolder_->setVisible(recipe.folder.has_value());
    namesFile_->setChecked(recipe.namesFile);
}

void RecipeCard::chooseRecipeFolder()
{
    const std::optional<QString> chosen = ports_.chooseFolder(window());
    // With nothing chosen, the recipe keeps the folder it had.
    if (!chosen || chosen->isEmpty()) return;
    // Takes off a trailing slash, among other things. QFileInfo::fileName() is empty for a path
    // such as /data/Trips/, and the label in show() would then be blank.
    const QString folder = QDir::cleanPath(*chosen);
    RecipeEdits::updateRecipe(settings_, id_, [folder](Recipe& r) { r.folder = folder; });
}

void RecipeCard::rebuildSteps(const Recipe& recipe)
{
    // Identifier and kind of each step, in order, decide whether the rows can stay. The value is
    // left out on purpose, so picking another value updates the rows in place. Moving, adding or
    // deleting a step rebuilds them all, which also renews their numbers, their buttons' states
    // and the indexes their lambdas hold.
    QList<QPair<QUuid, RecipeStep::Kind>> now;
    for (const RecipeStep& step : recipe.steps) now << qMakePair(step.id, step.kind);
    const bool sameSteps = now == shownSteps_;
    if (!sameSteps) {
        qDeleteAll(stepRows_);
        stepRows_.clear();
        shownSteps_ = now;
    }
    for (int i = 0; i < recipe.steps.size(); ++i) {
        const RecipeStep& step = recipe.steps[i];
        const QList<ValueChoice> values = valueChoices(step.kind);
        if (sameSteps) {
            // Only the value can differ: the picker shows it without announcing it.
            if (auto* picker = stepRows_[i]->findChild<QComboBox*>()) {
                const QSignalBlocker quiet(picker);
                picker->setCurrentIndex(picker->findData(step.value));
            }
            continue;
        }
        auto* row = new QWidget(editor_);
        row->setFixedHeight(28);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* number = new QLabel(QString::number(i + 1), row);
        number->setFont(settingsFont(12, QFont::Bold));
        number->setFixedWidth(14);
        number->setStyleSheet(QStringLiteral("color: %1;").arg(brandColour().name()));
        auto* icon = new QLabel(row);
        icon->setFixedWidth(20);
        icon->setPixmap(platform::symbolPixmap(symbol(step.kind), 14, Qt::white, devicePixelRatioF()));
        auto* name = new QLabel(title(step.kind), row);
        name->setFont(settingsFont(13));
        line->addWidget(number);
        line->addWidget(icon);
        line->addWidget(name);
        line->addStretch(1);
        if (!values.isEmpty()) {
            auto* picker = new QComboBox(row);
            for (const ValueChoice& choice : values) picker->addItem(choice.label, choice.value);
            // A stored value none of the items has leaves the picker without a selection.
            picker->setCurrentIndex(picker->findData(step.value));
            // The index stays right for as long as the row exists, because a change of order makes
            // new rows. The check against the size in the edit covers a recipe that has become
            // shorter in the meantime.
            const int at = i;
            // activated is emitted only when the user picks an item, so the selection set above is
            // not stored as an edit.
            connect(picker, &QComboBox::activated, this, [this, picker, at](int index) {
                const QString value = picker->itemData(index).toString();
                RecipeEdits::updateRecipe(settings_, id_, [at, value](Recipe& r) {
                    if (at < r.steps.size()) r.steps[at].value = value;
                });
            });
            line->addWidget(picker);
        }
        auto* up = plainButton(QStringLiteral("arrow.up"), localize("Move up"), row);
        up->setObjectName(QStringLiteral("up"));
        // A pictures or gif step cannot be moved up. Together with addStep(), which inserts before
        // it, this keeps such a step at the end once it is there.
        up->setEnabled(i > 0 && !isPicturesOrGif(step.kind));
        auto* remove = plainButton(QStringLiteral("xmark"), localize("Delete"), row);
        // This name and the one given to the move button are how deleteStepButton() and
        // moveUpButton() find the buttons in a row, so they have to match.
        remove->setObjectName(QStringLiteral("delete"));
        remove->setEnabled(recipe.steps.size() > 1);
        line->addWidget(up);
        line->addWidget(remove);
        const int at = i;
        connect(up, &QPushButton::clicked, this, [this, at] { RecipeEdits::moveStepUp(settings_, id_, at); });
        connect(remove, &QPushButton::clicked, this, [this, at] { RecipeEdits::deleteStep(settings_, id_, at); });
        steps_->addWidget(row);
        stepRows_ << row;
    }
}

// Null for a step that has no row, which includes every step of a closed card, as its rows are
// never built.
QPushButton* RecipeCard::moveUpButton(int step) const
{
    return step < stepRows_.size() ? stepRows_[step]->findChild<QPushButton*>(QStringLiteral("up")) : nullptr;
}

QPushButton* RecipeCard::deleteStepButton(int step) const
{
    return step < stepRows_.size() ? stepRows_[step]->findChild<QPushButton*>(QStringLiteral("delete")) : nullptr;
}

} // namespace kestrove
