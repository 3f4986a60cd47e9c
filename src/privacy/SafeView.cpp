/*
 * Shows a picture with its private details covered and lets the user change what is covered before
 * copying or saving. The first show starts a worker that makes a small copy and, unless boxes were
 * handed in, searches the full picture; its result lands in spots_ on the view's thread. From then
 * on each edit changes spots_ and goes through spotsChanged, which redraws the preview from the
 * small copy and rebuilds the chips. Until spots_ holds a list, clicks, drags, copying and saving
 * do nothing. Boxes are stored as fractions, so preview edits apply unchanged to the full picture.
 */
#include "privacy/SafeView.h"

#include "core/Colour.h"
#include "core/Texts.h"
#include "editors/AnnotateView.h"
#include "editors/FlowRow.h"
#include "privacy/PrivateFinder.h"
#include "privacy/Redaction.h"
#include "tools/EditorJobs.h"
#include "tools/JobRunner.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace kestrove {

// The picture is scaled to fit 700 by 500, small ones upwards too: 1400 × 1000 and 70 × 50 both
// give 700 × 500. Each side then has a floor, which breaks the proportions of extreme shapes: 7000
// × 100 scales to 700 × 10 and comes out as 700 × 60.
QSizeF safeFittedSize(QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0) return {160, 60};
    const double s = std::min(700.0 / picture.width(), 500.0 / picture.height());
    return {std::max(picture.width() * s, 160.0), std::max(picture.height() * s, 60.0)};
}

// Only ever shrinks. Sides are cut to whole pixels, so a very thin picture could lose one
// entirely: 3000 × 1 at half size has height 0, and the original is returned instead.
QImage scaledCopy(const QImage& picture, double scale)
{
    if (scale >= 1) return picture;
    const int width = int(picture.width() * scale);
    const int height = int(picture.height() * scale);
    if (width <= 0 || height <= 0) return picture;
    const QImage small = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.isNull() ? picture : small;
}

// Follows the order of allPrivateKinds, not of the boxes, so the chips keep their places while
// boxes come and go.
QList<PrivateKind> kindsPresent(const QList<PrivateSpot>& spots)
{
    QList<PrivateKind> kinds;
    for (PrivateKind kind : allPrivateKinds)
        if (std::any_of(spots.cbegin(), spots.cend(), [kind](const PrivateSpot& s) { return s.kind == kind; }))
            kinds << kind;
    return kinds;
}

// Searches from the end because later boxes are drawn over earlier ones, so a click where two
// overlap changes only the upper one. A box drawn by hand is removed, while a found one is only
// switched and can be hidden again by another click. The result tells the caller whether anything
// needs redrawing.
bool clickBox(QList<PrivateSpot>& spots, QPointF p)
{
    for (qsizetype i = spots.size() - 1; i >= 0; --i) {
        const QRectF& r = spots[i].rect;
        // Left and top edges belong to a box, right and bottom ones to what lies beyond.
        if (!(p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())) continue;
        if (spots[i].kind == PrivateKind::manual)
            spots.removeAt(i);
        else
            spots[i].hidden = !spots[i].hidden;
        return true;
    }
    return false;
}

JobResult safeCopyJob(const JobContext& ctx, const QStringList& files, const QList<PrivateSpot>& spots)
{
    return runEach(files, [&](const QString& file) {
        return changePicture(ctx, file, QStringLiteral(" safe"),
                             [&](const QImage& picture) { return redact(picture, spots); });
    });
}

SafeCanvas::SafeCanvas(SafeView& view, QSize size) : QWidget(&view), view_(view)
{
    setFixedSize(size);
    setCursor(Qt::CrossCursor);
}

void SafeCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), 10, 10);
    p.setClipPath(frame);
    // There is no preview until the worker has finished, so the plain picture stands in for it.
    const QImage& shown = view_.preview().isNull() ? view_.image() : view_.preview();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), shown);
    const double w = width(), h = height();
    if (const auto& spots = view_.spots()) {
        for (const PrivateSpot& spot : *spots) {
            const QRectF box(spot.rect.left() * w, spot.rect.top() * h, spot.rect.width() * w, spot.rect.height() * h);
            // Solid and thin marks a covered box, dashed and thicker one left visible.
            QPen pen(brandColour(), spot.hidden ? 1 : 2);
            if (!spot.hidden) pen.setDashPattern({2.5, 2});
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // A pen draws centred on its line, so moving in by half its width keeps the outline
            // within the box.
            const double inset = pen.widthF() / 2;
            p.drawRect(box.adjusted(inset, inset, -inset, -inset));
        }
    }
    if (drawing_) {
        QColor fill = brandColour();
        fill.setAlphaF(0.35f);
        p.fillRect(*drawing_, fill);
    }
}

void SafeCanvas::mousePressEvent(QMouseEvent* event)
{
    start_ = event->position();
    drawing_.reset();
}

void SafeCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF now = event->position();
    const QRectF dragged = QRectF(start_, now).normalized();
    // Width and height together must pass 8 pixels before a press counts as a drag: a slip of 5
    // and 2 is still a click, 6 and 3 is not. Moving back under the limit makes it a click again.
    // The drag may leave the canvas, so its rectangle is cut to it.
    if (dragged.width() + dragged.height() > 8)
        drawing_ = dragged & QRectF(rect());
    else
        drawing_.reset();
    update();
}

void SafeCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    const double w = width(), h = height();
    if (drawing_) {
        // A drag that ends too thin, say 20 × 2, is dropped altogether and doesn't count as a
        // click either.
        if (drawing_->width() > 3 && drawing_->height() > 3)
            view_.addBox(
                QRectF(drawing_->left() / w, drawing_->top() / h, drawing_->width() / w, drawing_->height() / h));
    } else {
        view_.click(QPointF(event->position().x() / w, event->position().y() / h));
    }
    drawing_.reset();
    update();
}

SafeView::SafeView(QString url, QImage image, EditorHooks hooks, std::optional<QList<PrivateSpot>> spots,
                   QWidget* parent)
    : QWidget(parent),
      url_(std::move(url)),
      image_(std::move(image)),
      hooks_(std::move(hooks)),
      spots_(std::move(spots))
{
    QVBoxLayout* column = editorColumn(*this, kWidth, 16);
    canvas_ = new SafeCanvas(*this, safeFittedSize(image_.size()).toSize());
    column->addWidget(canvas_, 0, Qt::AlignHCenter);

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    column->addWidget(status_);
    chips_ = new QWidget(this);
    flow_ = new FlowRow(chips_, 8);
    column->addWidget(chips_);
    hint_ = new QLabel(
        localize(
            "Click a box to show or hide it. Drag to add one. Look it over before you share: something can be missed."),
        this);
    hint_->setWordWrap(true);
    hint_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    column->addWidget(hint_);

    auto* row = new QHBoxLayout;
    copy_ = new QPushButton(this);
    setSymbolLabel(*copy_, localize("Copy picture"), QStringLiteral("doc.on.doc"));
    copy_->setMinimumHeight(32);
    row->addWidget(copy_);
    buttons_ = new EditorButtons(
        localize("Save a copy"), false, hooks_.close, [this] { save(); }, this);
    row->addWidget(buttons_, 1);
    column->addLayout(row);
    connect(copy_, &QPushButton::clicked, this, &SafeView::copyPicture);
    // Has to come last, as it uses the labels, chips and buttons made above.
    rebuildStatus();
}

void SafeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startSearch();
}

void SafeView::startSearch()
{
    // A widget can be shown many times; this lets the work run only once.
    if (searching_ || !small_.isNull()) return;
    searching_ = true;
    // Decided here, and the image captured by value below, so the worker never touches the view's
    // members and can outlive it.
    const bool search = !spots_.has_value();
    using Outcome = std::pair<QImage, std::optional<QList<PrivateSpot>>>;
    QPointer<SafeView> self(this);
    auto* watcher = new QFutureWatcher<Outcome>(this);
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [self, watcher] {
        if (self) {
            Outcome outcome = watcher->result();
            self->searchFinished(std::move(outcome.first), std::move(outcome.second));
        }
        watcher->deleteLater();
    });
    // The preview is made from a copy at most 1400 pixels long; the search reads the full picture.
    watcher->setFuture(QtConcurrent::run([image = image_, search]() -> Outcome {
        // The longer side decides: 2800 × 2000 gives 0.5 and a copy of 1400 × 1000. Pictures
        // already within the limit keep scale 1.
        const double scale = std::min(1400.0 / std::max(image.width(), image.height()), 1.0);
        QImage small = scaledCopy(image, scale);
        if (!search) return {small, std::nullopt};
        try {
            return {small, findSpots(image)};
        } catch (const std::exception&) {
            // No list means the search failed, which searchFinished keeps apart from an empty
            // list, where nothing was found.
            return {small, std::nullopt};
        }
    }));
}

void SafeView::searchFinished(QImage small, std::optional<QList<PrivateSpot>> found)
{
    small_ = std::move(small);
    // Boxes handed to the constructor win over the worker's result. A failed search still leaves
    // an empty list rather than none, which unlocks drawing, copying and saving so the user can
    // cover things by hand; failed_ only changes the message.
    if (!spots_) {
        failed_ = !found.has_value();
        spots_ = found.value_or(QList<PrivateSpot>{});
    }
    spotsChanged();
}

// Must follow every change to spots_, or the preview and the chip counts go stale.
void SafeView::spotsChanged()
{
    if (!small_.isNull() && spots_) {
        try {
            preview_ = redact(small_, *spots_);
        } catch (const std::exception&) {
            preview_ = QImage();
        }
    }
    rebuildStatus();
    canvas_->update();
}

// Has three outcomes: still searching, no boxes, or one chip for each kind present. The copy and
// save buttons are enabled by the same test that copyPicture and save make themselves.
void SafeView::rebuildStatus()
{
    while (QLayoutItem* item = flow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    copy_->setEnabled(spots_.has_value());
    buttons_->setSaveEnabled(spots_.has_value());
    hint_->setVisible(spots_.has_value());
    if (!spots_) {
        status_->setText(localize("Looking for private details…"));
        status_->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
        status_->show();
        chips_->hide();
        return;
    }
    const QList<PrivateKind> kinds = kindsPresent(*spots_);
    status_->setStyleSheet(QString());
    status_->setVisible(kinds.isEmpty());
    chips_->setVisible(!kinds.isEmpty());
    if (kinds.isEmpty()) {
        status_->setText(failed_ ? localize("The search didn't work. Drag over everything you want to hide.")
                                 : localize("Nothing found. Drag over anything you want to hide."));
        return;
    }
    for (PrivateKind kind : kinds) {
        int count = 0;
        // One hidden box is enough to turn the chip on, and a click then shows the whole kind.
        // With three boxes of which one is hidden, the first click shows all three and the next
        // hides all three.
        bool anyHidden = false;
        for (const PrivateSpot& spot : *spots_)
            if (spot.kind == kind) {
                ++count;
                anyHidden = anyHidden || spot.hidden;
            }
        auto* chip = new QPushButton(chips_);
        // chip() finds the button by this name, so both must build it the same way.
        chip->setObjectName(QStringLiteral("chip-%1").arg(int(kind)));
        setSymbolLabel(*chip, title(kind) + u' ' + QString::number(count),
                       anyHidden ? QStringLiteral("eye.slash.fill") : QStringLiteral("eye"));
        chip->setCheckable(true);
        chip->setChecked(anyHidden);
        chip->setFixedHeight(30);
        QColor fill = brandColour();
        chip->setStyleSheet(anyHidden
                                ? QStringLiteral("QPushButton { background: %1; color: rgba(0,0,0,217); border: none; "
                                                 "border-radius: 15px; padding: 0 12px; }")
                                      .arg(fill.name())
                                : QStringLiteral("QPushButton { background: rgba(128,128,128,40); border: none; "
                                                 "border-radius: 15px; padding: 0 12px; }"));
        connect(chip, &QPushButton::clicked, this, [this, kind, anyHidden] { setHidden(kind, !anyHidden); });
        flow_->addWidget(chip);
    }
}

QPushButton* SafeView::chip(PrivateKind kind) const
{
    return chips_->findChild<QPushButton*>(QStringLiteral("chip-%1").arg(int(kind)));
}

// Works on boxes drawn by hand too, and keeps them in the list when shown, whereas a click on one
// removes it.
void SafeView::setHidden(PrivateKind kind, bool hidden)
{
    if (!spots_) return;
    for (PrivateSpot& spot : *spots_)
        if (spot.kind == kind) spot.hidden = hidden;
    spotsChanged();
}

void SafeView::click(QPointF unitPoint)
{
    if (!spots_) return;
    if (clickBox(*spots_, unitPoint)) spotsChanged();
}

void SafeView::addBox(const QRectF& unitRect)
{
    if (!spots_) return;
    // Added at the end, so it lies on top for both drawing and clicking, and hidden from the
    // start.
    spots_->append(PrivateSpot{QUuid::createUuid(), PrivateKind::manual, unitRect & QRectF(0, 0, 1, 1), true});
    spotsChanged();
}

void SafeView::copyPicture()
{
    if (!spots_) return;
    // Covers the full-size image, not the preview's small copy. Image and boxes are captured by
    // value, so later edits don't alter a job already handed over. An error from redact becomes a
    // failure in the result.
    hooks_.save([image = image_, spots = *spots_](const JobContext&) {
        JobResult result;
        QImage covered;
        try {
            covered = redact(image, spots);
        } catch (const std::exception&) {
            result.failures << localize("This file can't be read");
            return result;
        }
        putPictureOnClipboard(covered);
        result.note = localize("Picture copied");
        return result;
    });
}

void SafeView::save()
{
    if (!spots_) return;
    // Passes on the file's url, where copyPicture uses the image held in memory; the boxes are
    // again a snapshot from the moment of the click.
    hooks_.save([url = url_, spots = *spots_](const JobContext& ctx) { return safeCopyJob(ctx, {url}, spots); });
}

} // namespace kestrove
