/*
 * Shows PDF pages as a scrolling grid of clickable cells whose pictures are drawn in the
 * background. PageGrid::build() runs after new pages, a scroll or a resize and keeps cells, keyed
 * by page id, for the rows near the view. A cell shown without a picture requests one and is
 * entered in `waiting_` under its ticket; a worker renders the page, and `ready` leads back to
 * that cell. Clicks and drops go from the cell to the grid, which emits the place in the list and
 * leaves changing the pages to its owner.
 */
#include "editors/PageGrid.h"

#include "core/Colour.h"
#include "core/Format.h"
#include "core/Texts.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QScrollBar>

namespace kestrove {

namespace {

constexpr int kNumberGap = 6;
constexpr int kNumberHeight = 18;
constexpr double kCorner = 6;

} // namespace

PageThumbnails::PageThumbnails(std::shared_ptr<QPdfDocument> document, QObject* parent)
    : QObject(parent), document_(std::move(document)), pageCount_(document_ ? document_->pageCount() : 0)
{
    pool_.setMaxThreadCount(kWorkers);
}

PageThumbnails::~PageThumbnails()
{
    // Cleared flags make tasks that haven't started return at once. The wait then covers the pages
    // being drawn, whose tasks still use `this`.
    for (const auto& flag : std::as_const(wanted_)) flag->store(false);
    pool_.waitForDone();
}

int PageThumbnails::request(int page, QSize pixels)
{
    const int ticket = next_++;
    // `wanted_` stays with the main thread; the worker shares only this atomic flag.
    auto wanted = std::make_shared<std::atomic_bool>(true);
    wanted_.insert(ticket, wanted);
    pool_.start([this, document = document_, page, pixels, ticket, wanted] {
        if (!wanted->load()) return;
        QImage image;
        // A missing document or a page out of range leaves the image null. It is still reported,
        // so the cell's wait ends.
        if (document && page >= 0 && page < document->pageCount()) {
            const QSizeF points = document->pagePointSize(page);
            if (points.width() > 0 && points.height() > 0) {
                // A page of 792 by 612 points asked to fit 192 by 248 becomes 192 by 148. The
                // minimum of 1 keeps a very thin page from rounding to nothing.
                const QSize size = points.scaled(QSizeF(pixels), Qt::KeepAspectRatio).toSize().expandedTo({1, 1});
                image = document->render(page, size);
            }
        }
        if (!wanted->load()) return;
        // This object outlives every task (its destructor waits for them), so it can take the
        // queued call; a ticket dropped meanwhile is forgotten there.
        QMetaObject::invokeMethod(
            this,
            [this, ticket, image] {
                // remove() finds only tickets still wanted, so drop() silences a result even when
                // this call is already queued.
                if (wanted_.remove(ticket)) Q_EMIT ready(ticket, image);
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void PageThumbnails::drop(int ticket)
{
    // An unknown or finished ticket gives a null pointer, so dropping it does nothing.
    if (const auto flag = wanted_.take(ticket)) flag->store(false);
}

PageThumb::PageThumb(PageGrid& grid, const GridPage& page, int number, QWidget* parent)
    : QAbstractButton(parent), grid_(grid)
{
    setAcceptDrops(grid.draggable());
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setPage(page, number);
    connect(this, &QAbstractButton::clicked, this, [this] { grid_.cellClicked(*this); });
}

PageThumb::~PageThumb()
{
    // `ticket_` is 0 or more only while a picture is pending. The grid's thumbnails and `waiting_`
    // must outlive the cell for this.
    if (ticket_ >= 0) {
        grid_.thumbnails().drop(ticket_);
        grid_.waiting_.remove(ticket_);
    }
}

void PageThumb::setPage(const GridPage& page, int number)
{
    // The picture is kept, so an id must stay with the same page of the document. The turn may
    // change freely, as it is applied when painting.
    page_ = page;
    number_ = number;
    setAccessibleName(format(localize("Page %d"), number));
    setCheckable(true);
    // A click flips the button's own checked state, so it is brought back in line with the page
    // here. Painting reads `page_.chosen` instead.
    setChecked(page.chosen);
    update();
}

void PageThumb::setThumbnail(const QImage& image)
{
    thumbnail_ = image;
    // The wait is over. After a null image the cell asks again the next time it is shown.
    ticket_ = -1;
    update();
}

QSize PageThumb::sizeHint() const
{
    const QSize card = grid_.cardSize();
    return {card.width(), card.height() + kNumberGap + kNumberHeight};
}

void PageThumb::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    if (thumbnail_.isNull() && ticket_ < 0) {
        // The answer comes through a queued call, so the entry in `waiting_` is in place before
        // `ready` can be emitted.
        ticket_ = grid_.thumbnails().request(page_.page, PageGrid::kThumbnailPixels);
        grid_.waiting_.insert(ticket_, this);
    }
}

void PageThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize card = grid_.cardSize();
    const QRectF frame(QPointF((width() - card.width()) / 2.0, 0), QSizeF(card));
    QPainterPath rounded;
    rounded.addRoundedRect(frame, kCorner, kCorner);
    p.fillPath(rounded, Qt::white);
    if (!thumbnail_.isNull()) {
        p.save();
        p.setClipPath(rounded);
        // Brings negative turns into 0 to 359: -90 becomes 270.
        const int turn = ((page_.turn % 360) + 360) % 360;
        const bool sideways = turn == 90 || turn == 270;
        // Fitted as it will look once turned, then swapped back because the painter does the
        // turning: sideways in a 96 by 124 card, a 192 by 248 picture is fitted as 96 by 74 and
        // drawn as 74 by 96.
        QSizeF shown = QSizeF(sideways ? thumbnail_.size().transposed() : thumbnail_.size())
                           .scaled(frame.size(), Qt::KeepAspectRatio);
        if (sideways) shown.transpose();
        p.translate(frame.center());
        p.rotate(turn);
        p.drawImage(QRectF(QPointF(-shown.width() / 2, -shown.height() / 2), shown), thumbnail_);
        p.restore();
    }
    const bool chosen = page_.chosen;
    const double line = chosen ? 3 : 1;
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.15);
    p.setPen(QPen(chosen ? brandColour() : edge, line));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its line, so moving in by half its width, 1.5 for a chosen page, keeps
    // the border inside the card.
    p.drawRoundedRect(frame.adjusted(line / 2, line / 2, -line / 2, -line / 2), kCorner, kCorner);

    QFont number = font();
    number.setBold(chosen);
    p.setFont(number);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(0, card.height() + kNumberGap, width(), kNumberHeight), Qt::AlignCenter,
               QString::number(number_));
}

void PageThumb::mousePressEvent(QMouseEvent* event)
{
    pressedAt_ = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void PageThumb::mouseMoveEvent(QMouseEvent* event)
{
    // Until the pointer has gone the system's drag distance the press may still be a click, so the
    // button handles the move.
    if (!grid_.draggable() || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
        QAbstractButton::mouseMoveEvent(event);
        return;
    }
    // A drag is no click.
    setDown(false);
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The page's id travels, not its place, which can change.
    mime->setText(page_.id.toString(QUuid::WithoutBraces));
    drag->setMimeData(mime);
    if (!thumbnail_.isNull())
        drag->setPixmap(QPixmap::fromImage(thumbnail_.scaled(grid_.cardSize() / 2, Qt::KeepAspectRatio)));
    // Returns once the drag has ended, so the pages may already be in another order by then.
    drag->exec(Qt::MoveAction);
}

void PageThumb::dragEnterEvent(QDragEnterEvent* event)
{
    // Any text is accepted, not just a page's id; what it means is left to the receiver of
    // `dropped`.
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void PageThumb::dropEvent(QDropEvent* event)
{
    const QString text = event->mimeData()->text();
    const QStringList texts = text.isEmpty() ? QStringList() : QStringList{text};
    event->acceptProposedAction();
    grid_.cellDropped(*this, texts);
}

PageGrid::PageGrid(std::shared_ptr<QPdfDocument> document, QSize card, int height, bool draggable, QWidget* parent)
    : QScrollArea(parent), card_(card), draggable_(draggable), thumbnails_(std::move(document)), content_(new QWidget)
{
    setFixedHeight(height);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the viewport's width, from which cellRect() gets the columns, stays the
    // same however many pages there are.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidget(content_);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { build(); });
    connect(&thumbnails_, &PageThumbnails::ready, this, [this](int ticket, const QImage& image) {
        // Taking the entry ends the wait, and the QPointer is null if the cell has gone.
        if (const QPointer<PageThumb> cell = waiting_.take(ticket)) cell->setThumbnail(image);
    });
}

PageGrid::~PageGrid()
{
    // The cells go while the thumbnails they may still be waiting for exist.
    delete takeWidget();
    cells_.clear();
}

void PageGrid::setPages(const QList<GridPage>& pages)
{
    // Each id may appear only once: cells are keyed by it and indexOf() stops at the first match.
    // A page that just moved keeps its cell and picture if it stays within the built rows.
    pages_ = pages;
    build();
}

QRect PageGrid::cellRect(int index) const
{
    const int inner = viewport()->width() - 2 * kMargin;
    // In a viewport 560 wide, the margins leave 556 and the four gaps 500, so a column is 100
    // wide. The floor of 10 keeps the width positive in a tiny window.
    const int column = std::max(10, (inner - (kColumns - 1) * kGap) / kColumns);
    const int cellHeight = card_.height() + kNumberGap + kNumberHeight;
    const int row = index / kColumns, col = index % kColumns;
    return QRect(kMargin + col * (column + kGap), kMargin + row * (cellHeight + kGap), column, cellHeight);
}

void PageGrid::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    build();
}

void PageGrid::build()
{
    // Rounds up: 12 pages take 3 rows.
    const int rows = int((pages_.size() + kColumns - 1) / kColumns);
    const int cellHeight = card_.height() + kNumberGap + kNumberHeight;
    // Resized first, because a shorter content can move the scroll bar, whose signal runs build()
    // again; the position below must be read after that.
    content_->resize(viewport()->width(), 2 * kMargin + rows * cellHeight + std::max(0, rows - 1) * kGap);

    // The cells of the visible part and of a screen above and below it.
    const int top = verticalScrollBar()->value(), screen = viewport()->height();
    // With the position at 1000, a screen of 400 and rows 162 apart, rows 3 to 11 are built, which
    // are places 15 to 59.
    const int firstRow = std::max(0, (top - screen - kMargin) / (cellHeight + kGap));
    const int lastRow = (top + 2 * screen) / (cellHeight + kGap);
    const int first = firstRow * kColumns;
    const int last = std::min(int(pages_.size()) - 1, (lastRow + 1) * kColumns - 1);

    QHash<QUuid, PageThumb*> kept;
    for (int i = first; i <= last; ++i) {
        const GridPage& page = pages_[i];
        // Cells in use are taken out one by one, so what remains in `cells_` after the loop is
        // exactly what to let go.
        PageThumb* cell = cells_.take(page.id);
        if (!cell) {
            cell = new PageThumb(*this, page, i + 1, content_);
        } else {
            cell->setPage(page, i + 1);
        }
        cell->setGeometry(cellRect(i));
        cell->show();
        kept.insert(page.id, cell);
    }
    // Let go later: the change may come from an event of one of these very cells.
    for (PageThumb* cell : std::as_const(cells_)) {
        cell->hide();
        cell->deleteLater();
    }
    cells_ = kept;
}

PageThumb* PageGrid::cellAt(int index) const
{
    // Null both for a place outside the list and for one whose cell isn't built.
    if (index < 0 || index >= pages_.size()) return nullptr;
    return cells_.value(pages_[index].id);
}

QList<PageThumb*> PageGrid::builtCells() const
{
    return cells_.values();
}

int PageGrid::indexOf(const PageThumb& cell) const
{
    // Searched by id in the current list, as the cell's number may be out of date. A cell whose
    // page has left gives -1, and its clicks and drops are ignored.
    for (int i = 0; i < pages_.size(); ++i)
        if (pages_[i].id == cell.page().id) return i;
    return -1;
}

void PageGrid::cellClicked(PageThumb& cell)
{
    const int index = indexOf(cell);
    if (index >= 0) Q_EMIT clicked(index);
}

void PageGrid::cellDropped(PageThumb& cell, const QStringList& texts)
{
    const int index = indexOf(cell);
    if (index >= 0) Q_EMIT dropped(texts, index);
}

} // namespace kestrove
