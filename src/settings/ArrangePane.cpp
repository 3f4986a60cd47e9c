/*
 * Lets the user reorder the tools of one dial, switch tools and their options on or off, and go
 * back to the default dial. An edit of the order or a switch takes the saved arrangement for the
 * dial's key, changes a copy and hands complete Prefs to Settings, whose changed signal leads back
 * to refresh(). That method compares a snapshot of what the rows display with the new state, then
 * either recolours the icons or builds the rows anew. Which option lists are unfolded is known to
 * the pane alone, so toggleOpen() calls refresh() itself.
 */
#include "settings/ArrangePane.h"

#include "core/Recipe.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "dial/DialModel.h"
#include "platform/desktop/Icons.h"
#include "settings/SettingsControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrove {

DialPrefs savedArrangement(const Prefs& prefs, const QString& key)
{
    return prefs.dials.value(key);
}

// Walks the saved names first and then appends what they left out, so a tool missing from the
// saved order still appears, and a saved name with no matching slice is dropped. With slices A, B,
// C, D and a saved order of C, X, A, C the result is C, A, B, D.
QList<DialSlice> orderedSlices(DialChoice choice, const Prefs& prefs)
{
    const Dial full = recipeSlice(dialForChoice(choice), prefs.recipes);
    const DialPrefs saved = savedArrangement(prefs, full.key);
    QList<DialSlice> result;
    QSet<QString> taken;
    for (const QString& name : saved.order) {
        if (taken.contains(name)) continue;
        for (const DialSlice& slice : full.slices) {
            if (slice.stableName() == name) {
                result << slice;
                taken << name;
                break;
            }
        }
    }
    for (const DialSlice& slice : full.slices)
        if (!taken.contains(slice.stableName())) result << slice;
    return result;
}

Prefs withArrangement(const Prefs& prefs, const QString& key, const DialPrefs& arrangement)
{
    Prefs p = prefs;
    // A missing key stands for the usual dial, and the reset button is enabled by that test.
    // Switching one tool off and on again leaves all three parts empty, provided no order was
    // saved, so the entry goes away.
    if (arrangement.order.isEmpty() && arrangement.off.isEmpty() && arrangement.offOptions.isEmpty())
        p.dials.remove(key);
    else
        p.dials.insert(key, arrangement);
    return p;
}

namespace {

// The tool's symbol on a small tile, coral while the pointer is over the tool in the preview.
class ToolIcon final : public QWidget {
public:
    ToolIcon(const QString& symbol, bool lit, QWidget* parent) : QWidget(parent), symbol_(symbol), lit_(lit)
    {
        setFixedSize(30, 30);
    }
    bool lit() const { return lit_; }
    // The early return spares a repaint, since refresh() calls this on the rows' icons whenever
    // the preview's selection moves.
    void setLit(bool lit)
    {
        if (lit == lit_) return;
        lit_ = lit;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(lit_ ? settingsTint() : QColor(255, 255, 255, 20));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        platform::drawSymbol(p, QRectF(rect()), symbol_, lit_ ? QColor(0, 0, 0, 217) : QColor(Qt::white),
                             13.5 * platform::iconScale);
    }

private:
    QString symbol_;
    bool lit_;
};

// The opacity, from 0 to 1, goes into the palette's text colour, so the title of a tool that is
// off can be dimmed without disabling its row.
QLabel* titleLabel(const QString& text, double points, QFont::Weight weight, double opacity, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(settingsFont(points, weight));
    QPalette pal = l->palette();
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    pal.setColor(QPalette::WindowText, c);
    l->setPalette(pal);
    return l;
}

} // namespace

// Settings and preview are kept by reference and have to outlive the pane. The refresh() at the
// end makes the first rows, because no signal has arrived yet.
ArrangePane::ArrangePane(Settings& settings, DialChoice choice, const DialModel& preview, QWidget* parent)
    : QWidget(parent), settings_(settings), choice_(choice), preview_(preview)
{
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(20);
    layout_->addWidget(
        new Heading(title(choice), localize("Switch tools on or off and put them in your order."), this));
    group_ = new Group_(std::nullopt, std::nullopt, this);
    layout_->addWidget(group_);
    reset_ = new QPushButton(localize("Back to the usual dial"), this);
    reset_->setObjectName(QStringLiteral("reset"));
    layout_->addWidget(reset_, 0, Qt::AlignLeft);
    connect(reset_, &QPushButton::clicked, this, &ArrangePane::resetDial);
    // A selection change in the preview goes through the full refresh(), which stops at
    // recolouring the icons when the rows themselves would look the same.
    connect(&preview_, &DialModel::selectionChanged, this, &ArrangePane::refresh);
    connect(&preview_, &DialModel::dialChanged, this, &ArrangePane::refresh);
    connect(&settings_, &Settings::changed, this, [this] { refresh(); });
    refresh();
}

QString ArrangePane::key() const
{
    return dialForChoice(choice_).key;
}

void ArrangePane::save(const DialPrefs& arrangement)
{
    settings_.setPrefs(withArrangement(settings_.prefs(), key(), arrangement));
}

// The index counts rows of orderedSlices(), tools that are off included, so a move can pass a tool
// the dial doesn't show. The whole list of names is saved, not just the pair: from A, B, C, index
// 2 stores A, C, B. Index 0, a negative one or one past the end changes nothing.
void ArrangePane::moveUp(int index)
{
    QStringList names;
    for (const DialSlice& s : orderedSlices(choice_, settings_.prefs())) names << s.stableName();
    if (index <= 0 || index >= names.size()) return;
    names.swapItemsAt(index, index - 1);
    DialPrefs a = savedArrangement(settings_.prefs(), key());
    a.order = names;
    save(a);
}

void ArrangePane::moveDown(int index)
{
    QStringList names;
    for (const DialSlice& s : orderedSlices(choice_, settings_.prefs())) names << s.stableName();
    // The last row has nothing below it: with three names, index 2 gives 2 + 1 = 3 and returns.
    if (index < 0 || index + 1 >= names.size()) return;
    names.swapItemsAt(index, index + 1);
    DialPrefs a = savedArrangement(settings_.prefs(), key());
    a.order = names;
    save(a);
}

// Stores just the tools that are off, so one without an entry counts as on. The minimum of two
// tools is kept by refresh() disabling switches, not here, so any other caller has to observe it.
void ArrangePane::setToolOn(const DialSlice& slice, bool on)
{
    DialPrefs a = savedArrangement(settings_.prefs(), key());
    if (on)
        a.off.remove(slice.stableName());
    else
        a.off.insert(slice.stableName());
    save(a);
}

void ArrangePane::saveOption(const QString& optionKey, bool on)
{
    DialPrefs a = savedArrangement(settings_.prefs(), key());
    if (on)
        a.offOptions.remove(optionKey);
    else
        a.offOptions.insert(optionKey);
    save(a);
}

// Removing the entry drops the order, the switched-off tools and the switched-off options
// together. Unfolded option lists stay as they are, since open_ isn't part of the settings.
void ArrangePane::resetDial()
{
    Prefs p = settings_.prefs();
    p.dials.remove(key());
    settings_.setPrefs(p);
}

void ArrangePane::toggleOpen(const DialSlice& slice)
{
    const QString name = slice.stableName();
    if (open_.contains(name))
        open_.remove(name);
    else
        open_.insert(name);
    refresh();
}

bool ArrangePane::isPreviewSelected(const DialSlice& slice) const
{
    // The selection is an index into the preview's own dial, whose tools and order can differ from
    // the rows here, so the two are matched by stable name.
    const auto& selection = preview_.selection();
    if (!selection) return false;
    const auto& slices = preview_.dial().slices;
    if (selection->slice < 0 || selection->slice >= slices.size()) return false;
    return slices[selection->slice].stableName() == slice.stableName();
}

void ArrangePane::refresh()
{
    const Prefs& prefs = settings_.prefs();
    const QList<DialSlice> slices = orderedSlices(choice_, prefs);
    const DialPrefs saved = savedArrangement(prefs, key());
    // Counts the slices arranged() gives for the dial: with three the switches stay free, and
    // turning one off gives 2 < 3, which locks those still on.
    const bool atMinimum = arranged(dialForChoice(choice_), prefs).slices.size() < 3;
    group_->setNote(atMinimum ? std::optional(localize("A dial keeps at least two tools.")) : std::nullopt);
    // Set before the early return below, because Shown doesn't record whether the key is stored.
    reset_->setEnabled(prefs.dials.contains(key()));

    Shown state{slices, saved, open_, atMinimum};
    // On the first call shown_ is empty, which equals no state, so the rows get built.
    if (shown_ == state) {
        // Only the tool under the pointer in the preview may have changed.
        for (const DialSlice& slice : slices)
            if (QWidget* row = rows_ ? rows_->findChild<QWidget*>(slice.stableName()) : nullptr)
                if (auto* icon = row->findChild<ToolIcon*>()) icon->setLit(isPreviewSelected(slice));
        return;
    }
    shown_ = std::move(state);

    // The rows are made again: their number, order and unfolding all follow the settings. The
    // old ones go later, since this may run inside the click of one of their switches.
    if (rows_) {
        // Without a parent the old rows are out of the group at once, while deleteLater() leaves
        // the objects alive until control is back in the event loop.
        rows_->hide();
        rows_->setParent(nullptr);
        rows_->deleteLater();
    }
    rows_ = new QWidget;
    auto* list = new QVBoxLayout(rows_);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    for (int i = 0; i < slices.size(); ++i) {
        const DialSlice slice = slices[i];
        const QString name = slice.stableName();
        const bool on = !saved.off.contains(name);

        auto* row = new QWidget(rows_);
        row->setObjectName(name);
        row->setFixedHeight(46);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(11);
        h->addWidget(new ToolIcon(slice.symbol, isPreviewSelected(slice), row));
        h->addWidget(titleLabel(slice.title, 13.5, QFont::Medium, on ? 1.0 : 0.5, row));
        if (!slice.options.isEmpty()) {
            auto* options =
                new IconButton(open_.contains(name) ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"), 10,
                               {24, 24}, localize("Options"), row);
            options->setObjectName(QStringLiteral("options"));
            // The slice is captured by value: the list it comes from is local to refresh(), while
            // the handler lives as long as the button.
            connect(options, &QAbstractButton::clicked, this, [this, slice] { toggleOpen(slice); });
            h->addWidget(options);
        }
        h->addStretch(1);
        auto* up = new IconButton(QStringLiteral("arrow.up"), 11, {22, 26}, localize("Move up"), row);
        up->setObjectName(QStringLiteral("moveUp"));
        up->setEnabled(i > 0);
        // The captured index stays right because a change of order makes Shown differ, and the
        // rows are then built again with new indices.
        connect(up, &QAbstractButton::clicked, this, [this, i] { moveUp(i); });
        auto* down = new IconButton(QStringLiteral("arrow.down"), 11, {22, 26}, localize("Move down"), row);
        down->setObjectName(QStringLiteral("moveDown"));
        down->setEnabled(i + 1 < slices.size());
        connect(down, &QAbstractButton::clicked, this, [this, i] { moveDown(i); });
        auto* toggle = new Switch(slice.title, row);
        toggle->setObjectName(QStringLiteral("toolSwitch"));
        // Set before toggled is connected, otherwise setting up a switch could save to the
        // settings and call refresh() from within itself.
        toggle->setChecked(on);
        // A dial keeps two tools: the last ones on can't be switched off; one off always comes back.
        toggle->setEnabled(!(on && atMinimum));
        connect(toggle, &QAbstractButton::toggled, this, [this, slice](bool now) { setToolOn(slice, now); });
        h->addWidget(up);
        h->addWidget(down);
        h->addWidget(toggle);
        list->addWidget(row);

        if (!open_.contains(name)) continue;
        for (const DialOption& option : slice.options) {
            // The qualified name is needed, as the new variable already hides the function of the
            // same name inside its own initialiser.
            const QString optionKey = kestrove::optionKey(slice, option);
            auto* optionRow = new QWidget(rows_);
            optionRow->setObjectName(optionKey);
            optionRow->setFixedHeight(32);
            auto* oh = new QHBoxLayout(optionRow);
            // 41 is the 30 of the tool icon plus the row spacing of 11, which lines the option up
            // with the tool's title.
            oh->setContentsMargins(41, 0, 0, 0);
            oh->addWidget(titleLabel(option.title, 13, QFont::Normal, 1.0, optionRow));
            oh->addStretch(1);
            auto* optionSwitch = new Switch(option.title, optionRow);
            optionSwitch->setObjectName(QStringLiteral("optionSwitch"));
            optionSwitch->setChecked(!saved.offOptions.contains(optionKey));
            connect(optionSwitch, &QAbstractButton::toggled, this,
                    [this, optionKey](bool now) { saveOption(optionKey, now); });
            oh->addWidget(optionSwitch);
            // Options of a tool that is off can't be changed but still show their saved state,
            // which applies again once the tool is back.
            optionRow->setEnabled(on);
            list->addWidget(optionRow);
        }
    }
    group_->add(rows_);
    rows_->show(); // at once, not when the layout gets round to it
}

} // namespace kestrove
