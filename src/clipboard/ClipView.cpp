/*
 * Draws the clipboard history card and turns its keys and clicks into calls on ClipStore. ClipView
 * builds an intro and a main page once; refresh() decides what shows. Store signals, typing and
 * chip clicks lead back to refresh(), which fetches the matching clips into visible_ and hands
 * them with the selected index to ClipList. ClipList paints and hit-tests the rows itself: star
 * and cross clicks go straight to the store, others return to ClipView as an index into visible_.
 * So visible_ and the list's clips must stay the same sequence.
 */
#include "clipboard/ClipView.h"

#include "clipboard/ClipStore.h"
#include "clipboard/ClipWidgets.h"
#include "clipboard/RelativeDate.h"
#include "clipboard/Thumbnails.h"
#include "core/Colour.h"
#include "core/Texts.h"
#include "platform/desktop/Icons.h"

#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace kestrove {

namespace {

// Leaves the painter with no pen and with this brush, so a caller that outlines the shape
// afterwards has to set both again.
void roundedFill(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(rect, radius, radius);
}

// A widget that only paints a rounded fill behind its children.
class Backing final : public QWidget {
public:
    Backing(QColor colour, qreal radius, QWidget* parent) : QWidget(parent), colour_(colour), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        roundedFill(painter, QRectF(rect()), radius_, colour_);
    }

private:
    QColor colour_;
    qreal radius_;
};

// The pixmap is rendered at the parent's device pixel ratio, so the parent passed in decides how
// sharp the symbol is.
QLabel* symbolLabel(const QString& symbol, qreal pixelSize, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(platform::symbolPixmap(symbol, pixelSize, colour, parent->devicePixelRatioF()));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QString buttonStyle(bool prominent)
{
    return prominent
               ? QStringLiteral("QPushButton { background: #FF6B52; color: black; border: none; border-radius: 8px;"
                                " padding: 6px 16px; font-weight: 600; }")
               : QStringLiteral("QPushButton { background: rgba(255,255,255,0.14); color: white; border: none;"
                                " border-radius: 8px; padding: 6px 16px; font-weight: 600; }");
}

} // namespace

ClipView::ClipView(ClipStore& store, Thumbnails& thumbnails, QWidget* parent)
    : QWidget(parent), store_(store), thumbnails_(thumbnails)
{
    setFixedSize(cardSize);
    // The card has rounded corners; without this the area outside them would be filled with the
    // window background.
    setAttribute(Qt::WA_TranslucentBackground);
    // Child widgets inherit this palette, so labels come out white unless they are given the
    // dimmer `secondary` copy made below.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::PlaceholderText, secondaryText());
    palette.setColor(QPalette::Highlight, brandColour());
    setPalette(palette);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(0);

    // The intro, while the history is off and empty.
    intro_ = new QWidget(this);
    auto* introLayout = new QVBoxLayout(intro_);
    introLayout->setSpacing(14);
    introLayout->addStretch();
    // The label starts as a child of this view, but adding it to the layout of intro_ moves it
    // under intro_, so it is hidden and shown with that page.
    introLayout->addWidget(
        symbolLabel(QStringLiteral("list.clipboard"), 38 * platform::iconScale, brandColour(), this));
    auto* introTitle = new QLabel(localize("Keep what you copy"), intro_);
    introTitle->setFont(panelFont(20, QFont::Bold));
    introTitle->setAlignment(Qt::AlignCenter);
    introLayout->addWidget(introTitle);
    auto* introText = new QLabel(
        localize("Text, links, colours, pictures and files you copy from now on are kept for 7 days, only on this "
                 "computer. Passwords from password managers are skipped."),
        intro_);
    introText->setWordWrap(true);
    introText->setAlignment(Qt::AlignCenter);
    introText->setFixedWidth(310);
    // A wrapped label in a box layout is not given the height of its lines by itself.
    introText->setMinimumHeight(introText->heightForWidth(310));
    QPalette secondary = palette;
    secondary.setColor(QPalette::WindowText, secondaryText());
    introText->setPalette(secondary);
    introLayout->addWidget(introText, 0, Qt::AlignHCenter);
    auto* introButtons = new QHBoxLayout;
    introButtons->setContentsMargins(0, 8, 0, 0);
    introLater_ = new QPushButton(localize("Not now"), intro_);
    introOn_ = new QPushButton(localize("Turn on"), intro_);
    introLater_->setStyleSheet(buttonStyle(false));
    introOn_->setStyleSheet(buttonStyle(true));
    introButtons->addStretch();
    introButtons->addWidget(introLater_);
    introButtons->addWidget(introOn_);
    introButtons->addStretch();
    introLayout->addLayout(introButtons);
    introLayout->addStretch();
    connect(introLater_, &QPushButton::clicked, this, &ClipView::closeRequested);
    connect(introOn_, &QPushButton::clicked, this, &ClipView::turnOn);
    outer->addWidget(intro_);

    // The main layout.
    main_ = new QWidget(this);
    auto* layout = new QVBoxLayout(main_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* searchRow = new Backing(darkRaised(), 12, main_);
    searchRow->setFixedHeight(40);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(12, 0, 12, 0);
    searchLayout->setSpacing(8);
    searchLayout->addWidget(
        symbolLabel(QStringLiteral("magnifyingglass"), 16 * platform::iconScale, secondaryText(), this));
    search_ = new QLineEdit(searchRow);
    search_->setPlaceholderText(localize("Search"));
    search_->setFrame(false);
    search_->setFont(panelFont(16));
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: white; }"));
    // The search field holds the keyboard while the main page shows, so Return, the arrows and
    // Escape have to be caught here before the line edit handles them.
    search_->installEventFilter(this);
    searchLayout->addWidget(search_, 1);
    more_ = new QToolButton(searchRow);
    more_->setIcon(
        QIcon(platform::symbolPixmap(QStringLiteral("ellipsis.circle"), 18, Qt::white, devicePixelRatioF())));
    more_->setAccessibleName(localize("More"));
    more_->setToolTip(localize("More"));
    more_->setAutoRaise(true);
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    // Clicking the button must not take the keyboard from the search field, or typing and the
    // arrow keys would stop reaching the list.
    more_->setFocusPolicy(Qt::NoFocus);
    menu_ = new QMenu(more_);
    more_->setMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &ClipView::buildMenu);
    // Filled once now so that the menu has its entries from the start; each later opening rebuilds
    // it to match the current state of the store.
    buildMenu();
    searchLayout->addWidget(more_);
    layout->addWidget(searchRow);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        query_ = text;
        selected_ = 0;
        refresh();
    });

    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(4);
    struct ChipSpec {
        const char* title;
        const char* symbol;
        std::optional<Clip::Kind> kind;
        bool starred;
    };
    // The order matters: refresh() lights the chips by position, chips_[0] to chips_[5]. Adding or
    // moving an entry here needs the same change there.
    const ChipSpec specs[] = {
        {"All", "", std::nullopt, false},           {"Text", "text.alignleft", Clip::Kind::text, false},
        {"Links", "link", Clip::Kind::link, false}, {"Pictures", "photo", Clip::Kind::image, false},
        {"Files", "doc", Clip::Kind::files, false}, {"Starred", "star.fill", std::nullopt, true}};
    for (const ChipSpec& entry : specs) {
        auto* chip = new ChipButton(localize(entry.title), QString::fromLatin1(entry.symbol), main_);
        // Copied into locals because the click handler runs long after `specs` and `entry` are
        // gone.
        const std::optional<Clip::Kind> kind = entry.kind;
        const bool starred = entry.starred;
        connect(chip, &QAbstractButton::clicked, this, [this, kind, starred] { chooseChip(kind, starred); });
        chips_ << chip;
        chipRow->addWidget(chip);
    }
    chipRow->addStretch();
    layout->addLayout(chipRow);

    banner_ = new Backing(QColor::fromRgbF(1.0f, 0.42f, 0.32f, 0.18f), 12, main_);
    auto* bannerLayout = new QHBoxLayout(banner_);
    bannerLayout->setContentsMargins(12, 12, 12, 12);
    bannerLayout->setSpacing(10);
    bannerText_ = new QLabel(localize("Paused. New copies aren't kept."), banner_);
    bannerText_->setWordWrap(true);
    bannerText_->setFont(panelFont(13));
    bannerLayout->addWidget(bannerText_, 1);
    bannerButton_ = new QPushButton(localize("Turn on"), banner_);
    bannerButton_->setStyleSheet(buttonStyle(true));
    bannerButton_->setFocusPolicy(Qt::NoFocus);
    connect(bannerButton_, &QPushButton::clicked, this, &ClipView::turnOn);
    bannerLayout->addWidget(bannerButton_);
    layout->addWidget(banner_);

    list_ = new ClipList(store_, thumbnails_, main_);
    layout->addWidget(list_, 1);
    // The index is valid for visible_ too, since setClips() is only ever given visible_. A click
    // therefore selects the row and then takes the same path as Return.
    connect(list_, &ClipList::rowClicked, this, [this](int index) {
        selected_ = index;
        copySelected();
    });
    empty_ = new QLabel(main_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setPalette(secondary);
    // The list and this label have the same stretch and refresh() shows just one of them, so
    // whichever is visible takes the space between the banner and the hint.
    layout->addWidget(empty_, 1);

    auto* hint = new QLabel(localize("↩ copies, then Ctrl+V pastes"), main_);
    hint->setFont(panelFont(12));
    hint->setPalette(secondary);
    layout->addWidget(hint);
    outer->addWidget(main_);

    // Because store changes arrive through these signals, turnOn(), toggleHistory() and the star
    // and delete clicks don't redraw anything themselves.
    connect(&store_, &ClipStore::clipsChanged, this, &ClipView::refresh);
    connect(&store_, &ClipStore::isOnChanged, this, &ClipView::refresh);
    connect(&store_, &ClipStore::accessChanged, this, &ClipView::refresh);
    connect(&store_, &ClipStore::cantSaveChanged, this, &ClipView::refresh);
    setFocusPolicy(Qt::StrongFocus);
    // Comes last because refresh() touches both pages, the banner, the list, the empty label and
    // all six chips, which must exist by then.
    refresh();
}

// Both conditions are needed: with the history off but 3 clips still kept, the main page shows
// with the paused banner, so the clips stay within reach. Emptying a paused history brings the
// intro back.
bool ClipView::showsIntro() const
{
    return !store_.isOn() && store_.clips().isEmpty();
}

// This can be true while the intro shows, but has no effect there because banner_ sits inside the
// hidden main_.
bool ClipView::bannerShown() const
{
    // The desktop never withholds the clipboard on X11: the banners say the history is paused
    // or can't be saved.
    return !store_.isOn() || store_.cantSave();
}

// Brings every widget in line with the store and the filters. It keeps no record of what changed,
// so it can be called after any change; code that alters query_, kind_ or starred_ must call it,
// while a mere move of the selection goes through select().
void ClipView::refresh()
{
    const bool intro = showsIntro();
    intro_->setVisible(intro);
    main_->setVisible(!intro);
    banner_->setVisible(bannerShown());
    // Paused comes first: switching on is what the user can do about it.
    bannerText_->setText(!store_.isOn()
                             ? localize("Paused. New copies aren't kept.")
                             : localize("New copies can't be saved: the disk is full or can't be written to."));
    // A failed save can't be cured by switching on, so that banner shows its text without the
    // button.
    bannerButton_->setVisible(!store_.isOn());
    visible_ = store_.visibleClips(query_, kind_, starred_);
    const bool none = visible_.isEmpty();
    list_->setVisible(!none);
    empty_->setVisible(none);
    // Tells an empty history from a filter that leaves nothing: with 5 clips kept and a query that
    // fits none, the second text shows.
    empty_->setText(store_.clips().isEmpty() ? localize("Copy something and it shows up here.")
                                             : localize("Nothing matches."));
    // chooseChip() sets kind_ and starred_ together from one entry, so a single chip is lit at a
    // time. An empty kind_ compares unequal to every kind, which leaves the four kind chips off
    // for All and Starred.
    chips_[0]->setOn(!kind_ && !starred_);
    chips_[1]->setOn(kind_ == Clip::Kind::text);
    chips_[2]->setOn(kind_ == Clip::Kind::link);
    chips_[3]->setOn(kind_ == Clip::Kind::image);
    chips_[4]->setOn(kind_ == Clip::Kind::files);
    chips_[5]->setOn(starred_);
    // setClips() has to come before showRow(): it updates the scroll range, and the scroll bar
    // clamps any value set outside that range.
    list_->setClips(visible_, selected_);
    list_->showRow(selected_);
    // The search row takes the keyboard as soon as it shows; the intro answers Return and Esc.
    if (intro)
        setFocus();
    else if (!search_->hasFocus())
        search_->setFocus();
}

// Serves the intro, where the view itself has the focus. On the main page the search field's event
// filter takes Return and Escape first.
void ClipView::keyPressEvent(QKeyEvent* event)
{
    if (showsIntro() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        turnOn();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Runs each time the menu is about to open, so the first entry names what toggleHistory() will do
// at that moment. clear() also deletes the old actions, as the menu owns them.
void ClipView::buildMenu()
{
    menu_->clear();
    menu_->addAction(store_.isOn() ? localize("Pause") : localize("Turn on"), this, &ClipView::toggleHistory);
    menu_->addAction(localize("Clear all but starred"), &store_, &ClipStore::clearAllButStarred);
}

void ClipView::copySelected()
{
    // An empty result still has a selected index, such as 0 after a new query, so Return can
    // arrive with no row behind it. Nothing is copied then and neither signal is sent.
    if (selected_ < 0 || selected_ >= visible_.size()) return;
    // A copy rather than a reference: copyBack() reorders the history, and a clipsChanged sent
    // during the call would make refresh() replace visible_ under it.
    const Clip clip = visible_[selected_];
    if (const std::optional<QString> failure = store_.copyBack(clip))
        Q_EMIT copyFailed(*failure);
    else
        Q_EMIT copied();
}

void ClipView::turnOn()
{
    store_.setOn(true);
}

void ClipView::toggleHistory()
{
    store_.setOn(!store_.isOn());
}

// Both filters are replaced, not combined: choosing Starred after Links drops the link filter. The
// search text stays in force, and the selection returns to the top because the old index would
// point at an unrelated clip.
void ClipView::chooseChip(std::optional<Clip::Kind> kind, bool starred)
{
    kind_ = kind;
    starred_ = starred;
    selected_ = 0;
    refresh();
}

// Moves the highlight without asking the store again, since visible_ is unchanged; only the list
// is told and scrolled. Callers pass an index already kept in range.
void ClipView::select(int index)
{
    if (selected_ == index) return;
    selected_ = index;
    list_->setClips(visible_, selected_);
    list_->showRow(selected_);
}

// Returning true stops the key from reaching the line edit. Every other key, including Left and
// Right, falls through, so typing and moving the text cursor work as usual.
bool ClipView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: copySelected(); return true;
        // Stops at the last row: with 3 clips and row 2 selected, min(3, 2) stays at 2. The inner
        // max keeps the limit at 0 instead of -1 when nothing matches.
        case Qt::Key_Down: select(std::min(selected_ + 1, std::max(int(visible_.size()) - 1, 0))); return true;
        case Qt::Key_Up: select(std::max(selected_ - 1, 0)); return true;
        case Qt::Key_Escape: Q_EMIT closeRequested(); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ClipView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect());
    roundedFill(painter, card, 22, darkBackground());
    painter.setPen(QPen(QColor(255, 255, 255, 31), 1));
    painter.setBrush(Qt::NoBrush);
    // A 1-pixel pen is centred on its path, so moving in by half a pixel keeps the whole outline
    // inside the widget. The radius shrinks by the same half, from 22 to 21.5, to stay parallel to
    // the card's edge.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 21.5, 21.5);
}

// ---- the list

ClipList::ClipList(ClipStore& store, Thumbnails& thumbnails, QWidget* parent)
    : QAbstractScrollArea(parent), store_(store), thumbnails_(thumbnails)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still used: its value is the scroll offset that painting and
    // hit-testing subtract or add.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keyboard stays with the search field when a row is clicked; the arrow keys reach the
    // list through ClipView::select().
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setMouseTracking(true);
    setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
    // A picture row whose thumbnail is still missing is painted with a plain symbol; this repaint
    // asks for it again once one is ready. The cast picks the overload of update() that takes no
    // arguments.
    connect(&thumbnails_, &Thumbnails::ready, viewport(), qOverload<>(&QWidget::update));
}

// Takes the rows and the highlight but doesn't scroll to the selected row; ClipView calls
// showRow() for that afterwards.
void ClipList::setClips(const QList<Clip>& clips, int selected)
{
    clips_ = clips;
    selected_ = selected;
    updateRange();
    viewport()->update();
}

void ClipList::updateRange()
{
    // The last row has no gap below it, so 3 rows take 3 heights and 2 gaps. An empty list is
    // handled apart, as the formula would give a negative height.
    const int total = clips_.isEmpty() ? 0 : int(clips_.size()) * (rowHeight + rowSpacing) - rowSpacing;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(rowHeight + rowSpacing);
    // Rows that fit the viewport give a range of 0 to 0. When the list shrinks, the bar pulls its
    // value back into the new range, so the view can't stay scrolled past the end.
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
}

// The largest scroll offset depends on the viewport's height, so it is worked out again with each
// new size.
void ClipList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

// In viewport coordinates, with the scroll offset already taken off, so a row scrolled out above
// has a negative top. Painting, clicks and tooltips all build on this rectangle, which keeps them
// in agreement.
QRect ClipList::rowRect(int index) const
{
    return {0, index * (rowHeight + rowSpacing) - verticalScrollBar()->value(), viewport()->width(), rowHeight};
}

QRect ClipList::deleteRect(int index) const
{
    const QRect row = rowRect(index);
    // QRect::right() is the last pixel inside, hence the + 1. In a row 400 wide right() is 399, so
    // the cross starts at 368, ends at 389 and leaves 10 pixels free.
    return {row.right() - 10 - 22 + 1, row.top() + (rowHeight - 26) / 2, 22, 26};
}

// Placed from the cross, 12 pixels to its left: with the cross at 368 the star covers 330 to 355.
// Moving the cross moves the star, and the text width in paintEvent() follows.
QRect ClipList::starRect(int index) const
{
    const QRect cross = deleteRect(index);
    return {cross.left() - 12 - 26, cross.top(), 26, 26};
}

// Scrolls by the least that brings the whole row into view and not at all if it is already there.
// An index outside the list is ignored, which covers the selected index 0 of an empty list.
void ClipList::showRow(int index)
{
    if (index < 0 || index >= clips_.size()) return;
    const int top = index * (rowHeight + rowSpacing);
    const int bottom = top + rowHeight;
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (bottom > bar->value() + viewport()->height())
        bar->setValue(bottom - viewport()->height());
    viewport()->update();
}

// The inverse of rowRect(): turns a viewport point into a row by adding the scroll offset.
// Horizontal position plays no part.
int ClipList::rowAt(QPoint point) const
{
    const int y = point.y() + verticalScrollBar()->value();
    if (y < 0) return -1;
    const int index = y / (rowHeight + rowSpacing);
    // The remainder is the distance from the row's top; from rowHeight on, the point lies in the
    // gap below the row and hits nothing.
    if (index >= clips_.size() || y % (rowHeight + rowSpacing) >= rowHeight) return -1;
    return index;
}

void ClipList::mousePressEvent(QMouseEvent* event)
{
    // Only the row is remembered, not the star or cross. Pressing another button stores -1, which
    // also cancels a left press still held.
    pressed_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
}

// Acts on release, and only if it falls on the row that was pressed, so dragging to another row
// cancels the click. What happens depends on where in the row the button is let go: star, cross or
// the rest.
void ClipList::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = rowAt(event->position().toPoint());
    const int pressed = pressed_;
    // Cleared before any return, so one press can lead to one action at most.
    pressed_ = -1;
    if (event->button() != Qt::LeftButton || index < 0 || index != pressed) return;
    // Copied because the store call may lead to clipsChanged, refresh() and a new clips_ while the
    // clip is still in use.
    const Clip clip = clips_[index];
    const QPoint at = event->position().toPoint();
    if (starRect(index).contains(at))
        store_.toggleStar(clip.id);
    else if (deleteRect(index).contains(at))
        store_.deleteClip(clip);
    else
        Q_EMIT rowClicked(index);
}

// The star and cross are painted, not widgets, so they can't carry tooltips of their own. The
// event's position is in viewport coordinates, as are the rectangles it is tested against.
bool ClipList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = rowAt(help->pos());
        if (index >= 0 && starRect(index).contains(help->pos()))
            QToolTip::showText(help->globalPos(), localize("Star"));
        else if (index >= 0 && deleteRect(index).contains(help->pos()))
            QToolTip::showText(help->globalPos(), localize("Delete"));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Fills the icon box by kind. Text and links get a symbol tile, a colour shows itself, a picture
// its thumbnail and files the system icon of the first one.
void ClipList::drawIcon(QPainter& painter, const Clip& clip, const QRect& box)
{
    const auto tile = [&](const char* symbol) {
        roundedFill(painter, QRectF(box), 8, darkRaised());
        platform::drawSymbol(painter, QRectF(box), QString::fromLatin1(symbol), Qt::white, 15 * platform::iconScale);
    };
    switch (clip.kind) {
    case Clip::Kind::text: tile("text.alignleft"); return;
    case Clip::Kind::link: tile("link"); return;
    case Clip::Kind::colour:
        roundedFill(painter, QRectF(box), 8, colorFromHex(clip.text));
        // A faint outline keeps a swatch visible when its colour is close to the card's dark
        // background.
        painter.setPen(QPen(QColor(255, 255, 255, 51), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
        return;
    case Clip::Kind::image: {
        const QImage thumb = thumbnails_.thumbnail(store_.picturePath(clip));
        if (thumb.isNull()) {
            tile("photo");
            return;
        }
        QPainterPath clipPath;
        clipPath.addRoundedRect(QRectF(box), 8, 8);
        // The clip path must not outlive this picture, or the row's text and the rows painted
        // after it would be cut to this box.
        painter.save();
        painter.setClipPath(clipPath);
        // The thumbnail is scaled to cover the box and the overhang is clipped: 100 by 50 into a
        // 34 by 34 box becomes 68 by 34, centred, so the sides are trimmed and the picture isn't
        // stretched.
        const QSize filled = thumb.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(box.center() - QPoint(filled.width() / 2, filled.height() / 2), filled);
        painter.drawImage(target, thumb);
        painter.restore();
        return;
    }
    case Clip::Kind::files: {
        // The text is read as one path per line, and empty lines are skipped: a text of "\n/a\n/b"
        // gives "/a".
        const QString first = clip.text.section(QLatin1Char('\n'), 0, 0, QString::SectionSkipEmpty);
        // Made at the first files row and then shared, so that repaints don't build a provider for
        // every row.
        static QFileIconProvider provider;
        const QIcon icon = provider.icon(QFileInfo(first));
        icon.paint(&painter, box);
        return;
    }
    }
}

void ClipList::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    if (clips_.isEmpty()) return;
    const int step = rowHeight + rowSpacing;
    // Only rows that can touch the viewport are drawn, so a long history costs no more to paint
    // than a screenful. The last index may be a row that starts right at the bottom edge; the
    // upper limit keeps it inside the list.
    const int first = std::max(0, verticalScrollBar()->value() / step);
    const int last = std::min(int(clips_.size()) - 1, (verticalScrollBar()->value() + viewport()->height()) / step);
    // Read once so that all rows measure their age from the same moment.
    const double now = store_.clock();
    const QFont title = panelFont(14, QFont::Medium);
    const QFont detail = panelFont(12);
    for (int i = first; i <= last; ++i) {
        const Clip& clip = clips_[i];
        const QRect row = rowRect(i);
        const bool lit = i == selected_;
        if (lit) roundedFill(painter, QRectF(row), 13, QColor(255, 255, 255, 28));
        const QRect icon(row.left() + 10, row.top() + (rowHeight - 34) / 2, 34, 34);
        drawIcon(painter, clip, icon);
        const QRect star = starRect(i);
        const QRect cross = deleteRect(i);
        const int textLeft = icon.right() + 1 + 12;
        // The text takes what is left between the icon and the star, with 12 pixels on either
        // side. In a row 400 wide the icon ends at 43, the text starts at 56 and, with the star at
        // 330, is 262 wide.
        const QRect text(textLeft, row.top() + 8, star.left() - 12 - textLeft, rowHeight - 16);
        painter.setFont(title);
        painter.setPen(Qt::white);
        const QFontMetrics titleMetrics(title);
        painter.drawText(QRect(text.left(), text.top(), text.width(), titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(clip.displayText(), Qt::ElideRight, text.width()));
        QString second = relativeDateText(now - clip.date);
        // The app's name is optional; without it the second line is the age alone.
        if (clip.app) second = *clip.app + QStringLiteral(" · ") + second;
        painter.setFont(detail);
        painter.setPen(secondaryText());
        const QFontMetrics detailMetrics(detail);
        painter.drawText(
            QRect(text.left(), text.top() + titleMetrics.height() + 2, text.width(), detailMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(second, Qt::ElideRight, text.width()));
        // The star is at full strength on the selected row and on any starred clip, while the
        // cross below is so only on the selected row.
        painter.setOpacity(lit || clip.starred ? 1.0 : 0.35);
        platform::drawSymbol(painter, QRectF(star), clip.starred ? QStringLiteral("star.fill") : QStringLiteral("star"),
                             clip.starred ? brandColour() : secondaryText(), 15 * platform::iconScale);
        painter.setOpacity(lit ? 1.0 : 0.35);
        platform::drawSymbol(painter, QRectF(cross), QStringLiteral("xmark"), secondaryText(),
                             13 * platform::iconScale);
        // The same painter goes on to the next row, whose highlight, icon and text would otherwise
        // be drawn at the faint opacity of this row's cross.
        painter.setOpacity(1.0);
    }
}

} // namespace kestrove
