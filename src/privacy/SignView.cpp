/*
 * Lets a user place signatures, texts, dates and ticks on the pages of a PDF and hands over a job
 * that stamps them into a copy. The window holds the items, the current page and the selection;
 * the page view keeps a rendered picture and the state of one drag, and turns the mouse into
 * select and replaceItem calls. Positions are stored as fractions of the page, so the same items
 * fit the view and the stamped file. The pad collects strokes and answers the window once through
 * a callback.
 */
#include "privacy/SignView.h"

#include "core/Colour.h"
#include "core/Texts.h"
#include "tools/DrawingPaths.h"
#include "tools/JobRunner.h"

#include <QCloseEvent>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace kestrove {

namespace {

QString secondary()
{
    return QStringLiteral("color: palette(placeholder-text);");
}

// Taken from the widget's own palette, so the outline follows a light or a dark theme.
QColor faint(const QWidget& widget)
{
    QColor c = widget.palette().color(QPalette::WindowText);
    c.setAlphaF(0.15f);
    return c;
}

} // namespace

// ---- the pad

PadCanvas::PadCanvas(QWidget* parent) : QWidget(parent)
{
    // Strokes are recorded in these widget points, and signatureFromStrokes measures its smallest
    // width of 8 in the same points.
    setFixedSize(460, 190);
    setCursor(Qt::CrossCursor);
}

void PadCanvas::clear()
{
    strokes_.clear();
    update();
    Q_EMIT changed();
}

void PadCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-point inset keeps the one-point outline, which is centred on its path, inside the
    // widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(card, Qt::white);
    // The line to sign on: 46 above the bottom, 24 in from both sides. The card is white in any
    // theme, so this is a fixed translucent black and not a palette colour.
    p.fillRect(QRectF(24, height() - 46, width() - 48, 1), QColor(0, 0, 0, 38));
    p.strokePath(smoothPath(strokes_), QPen(signatureInk(), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.strokePath(card, QPen(faint(*this), 1));
}

// A click without movement leaves a stroke of one point, and that point counts towards the five a
// signature needs.
void PadCanvas::mousePressEvent(QMouseEvent* event)
{
    // Each press starts a stroke of its own, so strokes are never joined.
    strokes_.append({event->position()});
    open_ = true;
    update();
    Q_EMIT changed();
}

void PadCanvas::mouseMoveEvent(QMouseEvent* event)
{
    if (!open_) return;
    strokes_.last().append(event->position());
    update();
    Q_EMIT changed();
}

void PadCanvas::mouseReleaseEvent(QMouseEvent*)
{
    open_ = false;
}

SignaturePad::SignaturePad(std::function<void(std::optional<Signature>)> finish, QWidget* parent)
    : QWidget(parent), finish_(std::move(finish))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(14);
    auto* heading = new QLabel(localize("Draw your signature"), this);
    QFont headline = heading->font();
    headline.setWeight(QFont::DemiBold);
    heading->setFont(headline);
    column->addWidget(heading);
    canvas_ = new PadCanvas(this);
    column->addWidget(canvas_);
    auto* note = new QLabel(localize("It's kept on this computer, ready for next time."), this);
    note->setStyleSheet(secondary());
    column->addWidget(note);
    auto* row = new QHBoxLayout;
    clear_ = new QPushButton(localize("Clear"), this);
    clear_->setMinimumHeight(32);
    row->addWidget(clear_);
    // The name needs this-> because a bare finish would mean the constructor's parameter, which
    // has already been moved into finish_.
    buttons_ = new EditorButtons(
        localize("Use signature"), false, [this] { this->finish(std::nullopt); }, [this] { useSignature(); }, this);
    row->addWidget(buttons_, 1);
    column->addLayout(row);
    connect(clear_, &QPushButton::clicked, canvas_, &PadCanvas::clear);
    connect(canvas_, &PadCanvas::changed, this, &SignaturePad::refresh);
    // The canvas has no strokes yet, so this first call turns off both Clear and Use signature.
    refresh();
}

// Use signature is enabled by the same test that later builds the result. After a single dot Clear
// is already on while Use signature is still off.
void SignaturePad::refresh()
{
    clear_->setEnabled(!canvas_->strokes().isEmpty());
    buttons_->setSaveEnabled(signatureFromStrokes(canvas_->strokes()).has_value());
}

void SignaturePad::useSignature()
{
    if (const auto signature = signatureFromStrokes(canvas_->strokes())) finish(signature);
}

// Gives the owner exactly one answer, whichever of the button, Cancel or the title bar comes
// first.
void SignaturePad::finish(std::optional<Signature> result)
{
    if (finished_) return;
    // Set before the callback runs, because the owner closes the pad from inside it and closeEvent
    // then comes back here with no signature.
    finished_ = true;
    finish_(std::move(result));
}

void SignaturePad::closeEvent(QCloseEvent* event)
{
    finish(std::nullopt);
    QWidget::closeEvent(event);
}

// ---- geometry

QSizeF shownPageSize(QPdfDocument& document, int page)
{
    if (page < 0 || page >= document.pageCount()) return {595, 842};
    // Qt Pdf reports the page as it is shown: its box with the page's rotation applied.
    const QSizeF size = document.pagePointSize(page);
    // An empty size is replaced too, since fit and addItem divide by the width and height returned
    // here.
    return size.isEmpty() ? QSizeF(595, 842) : size;
}

// Must agree with the widths itemBox gives, or moveItem would stop an item at a different edge
// from the one drawn. The floor of 0.4 leaves an empty or very narrow text a box that can still be
// grabbed; a tick is square.
double itemAspect(const SignItem& item)
{
    if (const auto* signature = std::get_if<Signature>(&item.content)) return signature->aspect;
    if (const auto* text = std::get_if<QString>(&item.content)) return std::max(textPath(*text).ratio, 0.4);
    return 1;
}

// An item's height is a fraction of the page's width, not of its height. On a view of 400 × 560, a
// height of 0.08 with an aspect of 2.5 makes a box of 80 × 32, so x can reach 0.8 and y about
// 0.943; a drag of 40 to the right adds 0.1 to x. An item larger than the page is held at 0.
SignItem moveItem(const SignItem& base, QPointF translation, double w, double h)
{
    const double bh = base.height * w;
    const double bw = itemAspect(base) * bh;
    SignItem moved = base;
    moved.origin.setX(std::min(std::max(0.0, 1 - bw / w), std::max(0.0, base.origin.x() + translation.x() / w)));
    moved.origin.setY(std::min(std::max(0.0, 1 - bh / h), std::max(0.0, base.origin.y() + translation.y() / h)));
    return moved;
}

SignItem resizeItem(const SignItem& base, QPointF translation, double w)
{
    SignItem resized = base;
    // Both directions are turned into a change of height and averaged. With an aspect of 2.5 and a
    // view 400 wide, a drag of (50, 20) gives (20 + 20) * 0.5 / 400 = 0.05, and the corner follows
    // the pointer exactly. The origin is kept, so the top-left corner stays put.
    const double aspect = itemAspect(base);
    resized.height =
        std::min(0.5, std::max(0.012, base.height + (translation.x() / aspect + translation.y()) * 0.5 / w));
    return resized;
}

// ---- the page view

SignPage::SignPage(SignView& view) : QWidget(&view), view_(view)
{}

void SignPage::setPicture(QImage picture)
{
    picture_ = std::move(picture);
    update();
}

// Fits the page into 640 × 560 with its proportions kept, enlarging small pages. A page of 595 ×
// 842 is limited by its height and becomes 396 × 560.
void SignPage::fit(QSizeF size)
{
    const double scale = std::min(640 / size.width(), 560 / size.height());
    setFixedSize(QSizeF(size.width() * scale, size.height() * scale).toSize());
}

// Painting and hit testing share this box, so the frame shows where a press counts.
QRectF SignPage::boxOf(const SignItem& item) const
{
    return itemBox(item, width(), height()).adjusted(-6, -6, 6, 6);
}

void SignPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    if (!picture_.isNull()) p.drawImage(QRectF(rect()), picture_);
    for (const SignItem& item : view_.items())
        if (item.page == view_.page()) paintItem(p, item, width(), height());
    // A second pass, so that the frame and handle lie over every item's ink, including items later
    // in the list.
    for (const SignItem& item : view_.items()) {
        if (item.page != view_.page() || item.id != view_.selected()) continue;
        const QRectF box = boxOf(item);
        QPainterPath frame;
        frame.addRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
        p.strokePath(frame, QPen(brandColour(), 2));
        p.setBrush(brandColour());
        p.setPen(QPen(Qt::white, 2));
        p.drawEllipse(box.bottomRight(), 7, 7);
    }
    // The loop may have left the brand colour as the brush, and drawRect would then fill the whole
    // page with it.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(faint(*this), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void SignPage::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->position();
    // With no drag start left over, a press on empty paper makes the moves that follow do nothing.
    start_.reset();
    resizing_ = false;
    const QList<SignItem>& items = view_.items();
    // The selected item's handle first, then the boxes, the topmost (latest) first.
    for (const SignItem& item : items)
        if (item.page == view_.page() && item.id == view_.selected() &&
            QLineF(boxOf(item).bottomRight(), pressed_).length() <= 14) {
            // The grab radius of 14 is twice the drawn 7. Much of that circle lies outside the
            // box, so a test of the boxes alone would miss it and clear the selection.
            start_ = item;
            resizing_ = true;
            return;
        }
    for (auto it = items.crbegin(); it != items.crend(); ++it)
        if (it->page == view_.page() && boxOf(*it).contains(pressed_)) {
            start_ = *it;
            view_.select(it->id);
            return;
        }
    view_.select(std::nullopt);
}

void SignPage::mouseMoveEvent(QMouseEvent* event)
{
    if (!start_) return;
    // Every step starts from the item as it was when the drag began, so nothing builds up.
    const QPointF moved = event->position() - pressed_;
    // Both functions work on a copy that keeps the item's id, by which replaceItem finds the one
    // to change.
    view_.replaceItem(resizing_ ? resizeItem(*start_, moved, width()) : moveItem(*start_, moved, width(), height()));
}

void SignPage::mouseReleaseEvent(QMouseEvent*)
{
    start_.reset();
}

// ---- the window

SignView::SignView(QString url, std::shared_ptr<QPdfDocument> document, EditorHooks hooks,
                   std::optional<Signature> signature, QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      document_(std::move(document)),
      hooks_(std::move(hooks)),
      signature_(std::move(signature))
{
    // The member hides the function of the same name, hence the qualified call. The path is read
    // only when the pad delivers a signature, so one set after construction still counts.
    signatureFile = kestrove::signatureFile();
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    // Buttons join the toolbar in the order of the calls, and the object name given here is what
    // button() searches for.
    const auto tool = [&](const QString& name, const QString& title, const QString& symbol) {
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        if (symbol.isEmpty())
            button->setText(title);
        else
            setSymbolLabel(*button, title, symbol);
        button->setMinimumHeight(32);
        toolbar->addWidget(button);
        return button;
    };
    // Without a signature the pad opens instead, and padFinished then adds the item at the same
    // 0.08.
    connect(tool(QStringLiteral("signature"), localize("Signature"), QStringLiteral("signature")),
            &QPushButton::clicked, this, [this] {
                if (signature_)
                    addItem(*signature_, 0.08);
                else
                    openPad();
            });
    // addItem selects the new item, so the text field appears at once with this word ready to be
    // replaced.
    connect(tool(QStringLiteral("text"), localize("Text"), QStringLiteral("textformat")), &QPushButton::clicked, this,
            [this] { addItem(localize("Text"), 0.028); });
    // The date is placed as ordinary text: it can be edited, and it stays as it was at the click.
    connect(tool(QStringLiteral("date"), localize("Date"), QStringLiteral("calendar")), &QPushButton::clicked, this,
            [this] { addItem(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat), 0.028); });
    connect(tool(QStringLiteral("tick"), localize("Tick"), QStringLiteral("checkmark")), &QPushButton::clicked, this,
            [this] { addItem(SignItem::Tick{}, 0.035); });
    toolbar->addStretch(1);
    newSignature_ = tool(QStringLiteral("newSignature"), localize("New signature"), QString());
    connect(newSignature_, &QPushButton::clicked, this, &SignView::openPad);
    column->addLayout(toolbar);

    page_view_ = new SignPage(*this);
    column->addWidget(page_view_, 0, Qt::AlignHCenter);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    previous_ = new QPushButton(this);
    previous_->setIcon(symbolIcon(QStringLiteral("chevron.left"), *previous_));
    previous_->setAccessibleName(localize("Previous page"));
    counter_ = new QLabel(this);
    next_ = new QPushButton(this);
    next_->setIcon(symbolIcon(QStringLiteral("chevron.right"), *next_));
    next_->setAccessibleName(localize("Next page"));
    text_ = new QLineEdit(this);
    text_->setPlaceholderText(localize("Text"));
    text_->setFixedWidth(190);
    delete_ = new QPushButton(this);
    setSymbolLabel(*delete_, localize("Delete"), QStringLiteral("trash"));
    // The casts give the braced list one element type; differing pointer types would not compile.
    for (QWidget* w : {static_cast<QWidget*>(previous_), static_cast<QWidget*>(counter_), static_cast<QWidget*>(next_),
                       static_cast<QWidget*>(text_), static_cast<QWidget*>(delete_)})
        bottom->addWidget(w);
    buttons_ = new EditorButtons(
        localize("Save a copy"), false, hooks_.close, [this] { save(); }, this);
    bottom->addWidget(buttons_, 1);
    column->addLayout(bottom);

    connect(previous_, &QPushButton::clicked, this, [this] { movePage(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { movePage(1); });
    // textEdited fires for the user's typing only, so the setText call in refresh doesn't come
    // back as an edit.
    connect(text_, &QLineEdit::textEdited, this, &SignView::setSelectedText);
    connect(delete_, &QPushButton::clicked, this, &SignView::deleteSelected);
    // The order matters: renderPage takes its resolution from the size that fit has just set.
    page_view_->fit(pageBounds());
    renderPage();
    refresh();
}

SignView::~SignView() = default;

void SignView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Without a stored signature the pad is what the user needs first.
    if (!signature_ && !padShownOnce_) {
        // A window can be shown many times; after a cancelled pad, later shows don't open it
        // again.
        padShownOnce_ = true;
        openPad();
    }
}

QPushButton* SignView::button(const QString& name) const
{
    return findChild<QPushButton*>(name);
}

QSizeF SignView::pageBounds() const
{
    return shownPageSize(*document_, page_);
}

void SignView::renderPage()
{
    if (page_ < 0 || page_ >= document_->pageCount()) return page_view_->setPicture({});
    // Rendered at twice the view's size and scaled down when painted, which keeps the page sharp
    // on dense screens.
    page_view_->setPicture(document_->render(page_, page_view_->size() * 2));
}

// Brings the controls in line with the pages, items and selection. Methods that change any of
// these end here, except for the drag steps in replaceItem.
void SignView::refresh()
{
    const int pages = document_->pageCount();
    for (QWidget* w : {static_cast<QWidget*>(previous_), static_cast<QWidget*>(counter_), static_cast<QWidget*>(next_)})
        w->setVisible(pages >= 2);
    previous_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < pages);
    counter_->setText(QStringLiteral("%1 / %2").arg(page_ + 1).arg(pages));
    newSignature_->setVisible(signature_.has_value());
    // An empty selection equals no id, so the search then ends at cend and the item controls are
    // hidden.
    const auto chosen =
        std::find_if(items_.cbegin(), items_.cend(), [this](const SignItem& i) { return i.id == selected_; });
    const bool any = chosen != items_.cend();
    delete_->setVisible(any);
    const QString* text = any ? std::get_if<QString>(&chosen->content) : nullptr;
    text_->setVisible(text != nullptr);
    // Typing arrives here through setSelectedText. Setting the same text again would throw the
    // cursor to the end after each letter.
    if (text && text_->text() != *text) text_->setText(*text);
    buttons_->setSaveEnabled(!items_.isEmpty());
    page_view_->update();
}

void SignView::addItem(const SignItem::Content& content, double ratio)
{
    SignItem item;
    item.content = content;
    item.page = page_;
    // Never wider than 0.6 of the page.
    const double aspect = itemAspect(item);
    // A signature with an aspect of 8 asked for at 0.08 would be 0.64 wide, so its height becomes
    // 0.6 / 8 = 0.075.
    item.height = std::min(ratio, 0.6 / aspect);
    const QSizeF bounds = pageBounds();
    const double bh = item.height * bounds.width();
    const double bw = aspect * bh;
    // New items are centred across the page and step down by 0.035 for each item already on it, so
    // they don't hide one another: the first is at 0.45, the sixth at 0.625, and the seventh at
    // 0.45 again.
    const auto n = std::count_if(items_.cbegin(), items_.cend(), [this](const SignItem& i) { return i.page == page_; });
    item.origin = QPointF(std::max(0.0, (1 - bw / bounds.width()) * 0.5),
                          std::min(1 - bh / bounds.height(), 0.45 + double(n % 6) * 0.035));
    items_ << item;
    selected_ = item.id;
    refresh();
}

void SignView::movePage(int delta)
{
    // A document without pages gives an upper bound of 0 rather than -1, which keeps the range
    // valid for clamp.
    page_ = std::clamp(page_ + delta, 0, std::max(0, int(document_->pageCount()) - 1));
    // The selected item is on the page being left, and Delete would otherwise remove something no
    // longer in view.
    selected_.reset();
    page_view_->fit(pageBounds());
    renderPage();
    refresh();
    // Pages may differ in size, so the surrounding window is fitted to the new one.
    if (QWidget* top = window(); top && top != this) top->adjustSize();
}

void SignView::deleteSelected()
{
    items_.removeIf([this](const SignItem& item) { return item.id == selected_; });
    selected_.reset();
    refresh();
}

// Overwrites whatever the selected item holds. The field is visible only for a text item, which is
// what keeps a signature or tick from becoming text.
void SignView::setSelectedText(const QString& text)
{
    for (SignItem& item : items_)
        if (item.id == selected_) {
            item.content = text;
            break;
        }
    refresh();
}

void SignView::select(const std::optional<QUuid>& id)
{
    selected_ = id;
    refresh();
}

void SignView::replaceItem(const SignItem& changed)
{
    for (SignItem& item : items_)
        if (item.id == changed.id) {
            item = changed;
            break;
        }
    selected_ = changed.id;
    // A repaint is enough here: a drag changes position or height, and none of the controls shows
    // either.
    page_view_->update();
}

void SignView::openPad()
{
    if (pad_) return;
    pad_ = new SignaturePad([this](std::optional<Signature> result) { padFinished(std::move(result)); }, this);
    // Without this flag a child widget would appear inside the window instead of as a dialog of
    // its own.
    pad_->setWindowFlag(Qt::Dialog);
    pad_->setWindowModality(Qt::WindowModal);
    pad_->setWindowTitle(localize("Draw your signature"));
    // pad_ is a QPointer and becomes null when the pad is deleted, so it never points to a pad
    // that is gone.
    pad_->setAttribute(Qt::WA_DeleteOnClose);
    pad_->show();
}

void SignView::padFinished(std::optional<Signature> result)
{
    // pad_ is emptied before the pad closes, and the close is skipped when no pad is open, so a
    // result can also be delivered without one.
    if (SignaturePad* pad = std::exchange(pad_, nullptr)) pad->close();
    if (!result) return;
    // Items already placed hold their own copy of the earlier signature and keep it.
    signature_ = result;
    try {
        saveSignature(*result, signatureFile);
    } catch (const std::exception&) {
        // Still used here; only the next window won't find it.
    }
    addItem(*result, 0.08);
}

JobResult signJob(const JobContext& ctx, const QStringList& files, const QList<SignItem>& items)
{
    // Each file gets the same items by page number; signPDF leaves out those whose page the file
    // lacks.
    return runEach(files, [&](const QString& file) { return signPDF(ctx, file, items); });
}

void SignView::save()
{
    if (items_.isEmpty()) return;
    // The job takes copies of the URL and items, so it needs nothing from this window and later
    // edits don't reach it.
    hooks_.save([url = url_, items = items_](const JobContext& ctx) { return signJob(ctx, {url}, items); });
}

} // namespace kestrove
