#include "utilities/ShotPicker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace kestrove {

namespace {
// The pixels between two corners of a drag, whichever way it went.
QRect spanned(const QPoint& a, const QPoint& b)
{
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

const QColor kCoral = QColor::fromRgbF(1.0f, 0.42f, 0.32f);
// Below this a drag counts as a slip of the hand, not a rectangle.
constexpr int kMinimumSide = 4;
} // namespace

ShotPicker::ShotPicker(QImage frozen, ShotKind kind, std::vector<QRect> windows,
                       std::function<void(std::optional<QRect>)> done)
    : frozen_(std::move(frozen)), kind_(kind), windows_(std::move(windows)), done_(std::move(done))
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setCursor(kind_ == ShotKind::area ? Qt::CrossCursor : Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    cover(QRect(QPoint(0, 0), frozen_.deviceIndependentSize().toSize()));
}

void ShotPicker::cover(const QRect& geometry)
{
    setGeometry(geometry);
}

QPoint ShotPicker::toImage(const QPointF& point) const
{
    const qreal sx = width() > 0 ? qreal(frozen_.width()) / width() : 1;
    const qreal sy = height() > 0 ? qreal(frozen_.height()) / height() : 1;
    return QPoint(qBound(0, qRound(point.x() * sx), frozen_.width()), qBound(0, qRound(point.y() * sy), frozen_.height()));
}

QRectF ShotPicker::toWidget(const QRect& rect) const
{
    const qreal sx = frozen_.width() > 0 ? qreal(width()) / frozen_.width() : 1;
    const qreal sy = frozen_.height() > 0 ? qreal(height()) / frozen_.height() : 1;
    return QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy);
}

std::optional<QRect> ShotPicker::windowAt(const QPoint& imagePoint) const
{
    for (const QRect& w : windows_)
        if (w.contains(imagePoint))
            return w.intersected(frozen_.rect());
    return std::nullopt;
}

void ShotPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), frozen_);
    const std::optional<QRect> lit = kind_ == ShotKind::area ? (selection_.isEmpty() ? std::nullopt : std::optional(selection_))
                                                             : hovered_;
    // Everything but the part that will be taken is dimmed.
    QRegion dim(rect());
    if (lit)
        dim -= toWidget(*lit).toAlignedRect();
    p.setClipRegion(dim);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
    p.setClipping(false);
    if (lit) {
        p.setPen(QPen(kCoral, 2));
        p.drawRect(toWidget(*lit).adjusted(1, 1, -1, -1));
    }
}

void ShotPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        finish(std::nullopt);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = toImage(event->position());
    if (kind_ == ShotKind::area) {
        anchor_ = at;
        selection_ = QRect();
        update();
    } else if (const auto window = windowAt(at)) {
        finish(window);
    }
}

void ShotPicker::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = toImage(event->position());
    if (kind_ == ShotKind::area) {
        if (anchor_) {
            selection_ = spanned(*anchor_, at);
            update();
        }
    } else {
        const auto window = windowAt(at);
        if (window != hovered_) {
            hovered_ = window;
            update();
        }
    }
}

void ShotPicker::mouseReleaseEvent(QMouseEvent* event)
{
    if (kind_ != ShotKind::area || event->button() != Qt::LeftButton || !anchor_)
        return;
    selection_ = spanned(*anchor_, toImage(event->position()));
    anchor_.reset();
    if (selection_.width() < kMinimumSide || selection_.height() < kMinimumSide) {
        selection_ = QRect();
        update();
        return;
    }
    finish(selection_);
}

void ShotPicker::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        finish(std::nullopt);
}

void ShotPicker::finish(std::optional<QRect> chosen)
{
    if (!done_)
        return;
    auto done = std::move(done_);
    done_ = nullptr;
    releaseKeyboard();
    releaseMouse();
    close();
    done(chosen);
}

} // namespace kestrove
