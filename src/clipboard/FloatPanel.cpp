/*
 * Owns the shelf's model and fits the window around it. New files go through pruning, merging,
 * placing if hidden, fitting and showing; the view's resize requests enter at the fitting step,
 * which also hides the window once the list is empty. Moving by the background relies on the
 * offset remembered at the press.
 */
#include "clipboard/FloatPanel.h"

#include "clipboard/FloatView.h"
#include "platform/x11/X11Windows.h"

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace kestrove {

QPoint shelfOrigin(QPoint point, QSize panel, const QRect& area)
{
    // Summed by hand because QRect::right() and bottom() lie one less than position plus size.
    const int right = area.x() + area.width();
    const int bottom = area.y() + area.height();
    // On a 1920 × 1080 area, a 190-wide stack for a pointer at x 1900 starts at 1920 - 190 - 16 =
    // 1714 instead of 1920.
    const int x = std::min(point.x() + 20, right - panel.width() - 16);
    int y = std::max(point.y() - panel.height() / 2, area.y() + 16);
    y = std::min(y, bottom - panel.height() - 16);
    return {x, y};
}

QRect shelfFrame(const QRect& current, QSize size, const QRect& area)
{
    // Keeps the right edge: a stack at x 1000, 190 wide, opens to 370 at x 820, and both end at
    // 1190.
    int x = current.x() + current.width() - size.width();
    int y = current.y();
    if (!area.isEmpty()) {
        // The outer max wins when the size does not fit the area, so the left and top edges stay
        // inside.
        x = std::max(area.x() + 4, std::min(x, area.x() + area.width() - size.width() - 4));
        y = std::max(area.y() + 4, std::min(y, area.y() + area.height() - size.height() - 4));
    }
    return {QPoint(x, y), size};
}

// The view takes references to the model and the thumbnails, so both must stay declared before it
// in the class.
FloatPanel::FloatPanel(QWidget* parent)
    : QWidget(parent), thumbnails_(224), view_(new FloatView(model_, thumbnails_, this))
{
    resize(FloatModel::panelSizeFor(0, false));
    connect(view_, &FloatView::resizeRequested, this, &FloatPanel::fitToContent);
    connect(view_, &FloatView::openRequested, this, &FloatPanel::openRequested);
}

FloatPanel::~FloatPanel() = default;

void FloatPanel::addFiles(const QList<QUrl>& urls)
{
    model_.pruneMissing();
    model_.merge(urls);
    // A visible shelf keeps the place the user gave it. The backdrop is determined before
    // fitToContent, whose applyShape depends on it.
    if (!isVisible()) {
        shaped_ = platform::prepareOverlay(*this) == platform::Backdrop::shaped;
        const QPoint pointer = QCursor::pos();
        QScreen* screen = QGuiApplication::screenAt(pointer);
        if (!screen) screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        const QSize size = model_.panelSize();
        setGeometry(QRect(shelfOrigin(pointer, size, area), size));
    }
    fitToContent();
    if (model_.files().isEmpty()) return;
    // Shown even when every file was on the shelf already.
    show();
    raise();
}

void FloatPanel::fitToContent()
{
    if (model_.files().isEmpty()) {
        // The reset to the stack makes the next files start closed.
        model_.setFiles({});
        model_.setOpen(false);
        hide();
        return;
    }
    const QSize size = model_.panelSize();
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Worked out before setFixedSize, which already resizes the window and would lose the old
    // right edge.
    const QRect frame = shelfFrame(geometry(), size, screen ? screen->availableGeometry() : QRect());
    setFixedSize(size);
    setGeometry(frame);
    view_->setGeometry(QRect(QPoint(0, 0), size));
    applyShape();
}

void FloatPanel::applyShape()
{
    if (!shaped_) return;
    // Without a compositor the corners would show black: the window is cut to the card.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setBrush(Qt::color1);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(rect()), 22, 22);
    painter.end();
    setMask(shape);
}

void FloatPanel::mousePressEvent(QMouseEvent* event)
{
    // Global positions are used because the window moves under the pointer, which would shift
    // local ones.
    if (event->button() == Qt::LeftButton) grab_ = event->globalPosition().toPoint() - pos();
}

void FloatPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (grab_) move(event->globalPosition().toPoint() - *grab_);
}

void FloatPanel::mouseReleaseEvent(QMouseEvent*)
{
    grab_.reset();
}

} // namespace kestrove
