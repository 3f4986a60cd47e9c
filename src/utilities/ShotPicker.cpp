/*
 * Covers the screen with a still picture of it and lets the user pick a rectangle, a window or the
 * colour of a pixel. The base class sets up the window, grabs the keyboard, converts between
 * widget points and picture pixels and turns Escape or a right click into cancel(). The two
 * pickers add the drawing and the left button. A choice is given in the picture's own pixels and
 * goes through finish(), which closes the overlay and then calls the callback, at most once.
 */
#include "utilities/ShotPicker.h"

#include "core/Format.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kestrove {

namespace {
// The pixels between two corners of a drag, whichever way it went.
QRect spanned(const QPoint& a, const QPoint& b)
{
    // The points are treated as edges, not as pixels that both count: a drag from x 10 to 14 is 4
    // wide and covers pixels 10 to 13. Built from two corner points, QRect would count both and
    // make it 5.
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QSize(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

const QColor kCoral = QColor::fromRgbF(1.0f, 0.42f, 0.32f);
// Below this a drag counts as a slip of the hand, not a rectangle.
constexpr int kMinimumSide = 4;
} // namespace

FrozenScreen::FrozenScreen(QImage frozen) : frozen_(std::move(frozen))
{
    // The window manager is bypassed, so it neither places this window nor gives it the keyboard;
    // present() has to see to that.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    // Closing destroys the picker, so it must be created with new and not used by its owner
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, moves arrive only while a button is held, and neither the window highlight
    // nor the loupe would follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    cover(QRect(QPoint(0, 0), frozen_.deviceIndependentSize().toSize()));
}

void FrozenScreen::cover(const QRect& geometry)
{
    setGeometry(geometry);
}

// The window is shown first because the keyboard can't be grabbed for one that isn't on screen.
// Escape depends on this grab.
void FrozenScreen::present()
{
    show();
    activateWindow();
    grabKeyboard();
}

// Scales by the ratio of picture to widget: at 2000 pixels over a width of 1000, x 400.3 becomes
// 801. The upper bound is one past the last pixel, so a drag can take in the last column and row.
// Whoever reads a pixel at the result must first check that it lies in the picture.
QPoint FrozenScreen::toImage(const QPointF& point) const
{
    const qreal sx = width() > 0 ? qreal(frozen_.width()) / width() : 1;
    const qreal sy = height() > 0 ? qreal(frozen_.height()) / height() : 1;
    return QPoint(qBound(0, qRound(point.x() * sx), frozen_.width()),
                  qBound(0, qRound(point.y() * sy), frozen_.height()));
}

QRectF FrozenScreen::toWidget(const QRect& rect) const
{
    const qreal sx = frozen_.width() > 0 ? qreal(width()) / frozen_.width() : 1;
    const qreal sy = frozen_.height() > 0 ? qreal(height()) / frozen_.height() : 1;
    return QRectF(rect.x() * sx, rect.y() * sy, rect.width() * sx, rect.height() * sy);
}

void FrozenScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) cancel();
}

void FrozenScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) cancel();
}

void FrozenScreen::leave()
{
    releaseKeyboard();
    releaseMouse();
    close();
}

ShotPicker::ShotPicker(QImage frozen, ShotKind kind, std::vector<QRect> windows,
                       std::function<void(std::optional<QRect>)> done)
    : FrozenScreen(std::move(frozen)), kind_(kind), windows_(std::move(windows)), done_(std::move(done))
{
    setCursor(kind_ == ShotKind::area ? Qt::CrossCursor : Qt::PointingHandCursor);
}

// The first match wins, so where windows overlap the order of the list decides. The result is cut
// to the picture, as a window may reach past the screen's edge.
std::optional<QRect> ShotPicker::windowAt(const QPoint& imagePoint) const
{
    for (const QRect& w : windows_)
        if (w.contains(imagePoint)) return w.intersected(frozen_.rect());
    return std::nullopt;
}

void ShotPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), frozen_);
    const std::optional<QRect> lit =
        kind_ == ShotKind::area ? (selection_.isEmpty() ? std::nullopt : std::optional(selection_)) : hovered_;
    // Everything but the part that will be taken is dimmed.
    QRegion dim(rect());
    // Rounded outward to whole pixels, so the edge of the chosen part isn't dimmed when the scale
    // gives fractions.
    if (lit) dim -= toWidget(*lit).toAlignedRect();
    p.setClipRegion(dim);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
    p.setClipping(false);
    if (lit) {
        p.setPen(QPen(kCoral, 2));
        // A pen of 2 reaches one pixel to each side of its line; the inset keeps the frame within
        // the chosen part.
        p.drawRect(toWidget(*lit).adjusted(1, 1, -1, -1));
    }
}

// In area mode a press only sets the first corner and drops the old selection. Otherwise the press
// itself chooses the window under it, and a press outside them all does nothing.
void ShotPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return FrozenScreen::mousePressEvent(event);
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
        // The anchor exists only between a left press and its release, so moving without a drag
        // draws nothing.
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
    if (kind_ != ShotKind::area || event->button() != Qt::LeftButton || !anchor_) return;
    selection_ = spanned(*anchor_, toImage(event->position()));
    anchor_.reset();
    // Either side being too short is enough to drop the drag: 3 by 200 is refused, 4 by 4 is
    // taken. The picker stays open for another try.
    if (selection_.width() < kMinimumSide || selection_.height() < kMinimumSide) {
        selection_ = QRect();
        update();
        return;
    }
    finish(selection_);
}

// The callback is moved out and the member cleared before anything else, so a second call during
// closing returns at once. The overlay closes before the callback runs, which then works from the
// local copy.
void ShotPicker::finish(std::optional<QRect> chosen)
{
    if (!done_) return;
    auto done = std::move(done_);
    done_ = nullptr;
    leave();
    done(chosen);
}

ColourPicker::ColourPicker(QImage frozen, std::function<void(std::optional<QColor>)> done)
    : FrozenScreen(std::move(frozen)), done_(std::move(done))
{
    setCursor(Qt::CrossCursor);
}

QRect ColourPicker::loupeRect(const QPoint& at) const
{
    const int side = loupePixels * loupeZoom;
    const int gap = 24;
    QRect loupe(at + QPoint(gap, gap), QSize(side, side));
    // Beside the pointer, on whichever side leaves it on the overlay.
    if (loupe.right() > width()) loupe.moveRight(at.x() - gap);
    // The 28 pixels make room for the colour label below the loupe: a gap of 6 and a height of 22.
    // Each direction flips on its own, so in the bottom right corner the loupe sits above and to
    // the left.
    if (loupe.bottom() + 28 > height()) loupe.moveBottom(at.y() - gap - 28);
    return loupe;
}

void ColourPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(rect(), frozen_);
    if (!pointer_) return;
    const QPoint centre = toImage(*pointer_);
    const int half = loupePixels / 2;
    const QRect source(centre - QPoint(half, half), QSize(loupePixels, loupePixels));
    const QRect loupe = loupeRect(*pointer_);

    // Pixels outside the picture stay black, so the middle one is always the pointer's.
    QImage patch(loupePixels, loupePixels, QImage::Format_RGB32);
    patch.fill(Qt::black);
    {
        QPainter copy(&patch);
        copy.drawImage(QPoint(0, 0), frozen_, source);
    }
    QPainterPath round;
    round.addEllipse(QRectF(loupe));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(round);
    p.drawImage(loupe, patch); // scaled without smoothing: every pixel a square
    p.restore();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(QRectF(loupe));
    // The middle pixel has `half` others before it, each drawn loupeZoom wide. It gets a white
    // frame with a black one around it, so one of them stands out on light and dark colours alike.
    const QRect middle(loupe.topLeft() + QPoint(half * loupeZoom, half * loupeZoom), QSize(loupeZoom, loupeZoom));
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(middle.adjusted(-1, -1, 0, 0));
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(middle.adjusted(-2, -2, 1, 1));

    // The pointer can map to one past the last pixel, where there is nothing to read; black then
    // matches the filling of the loupe.
    const QColor colour = frozen_.rect().contains(centre) ? frozen_.pixelColor(centre) : QColor(Qt::black);
    const QString hex = format(QStringLiteral("#%02X%02X%02X"), colour.red(), colour.green(), colour.blue());
    const QRect label(loupe.left(), loupe.bottom() + 6, loupe.width(), 22);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 190));
    p.drawRoundedRect(label, 6, 6);
    p.setPen(Qt::white);
    p.drawText(label, Qt::AlignCenter, hex);
}

void ColourPicker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return FrozenScreen::mousePressEvent(event);
    const QPoint at = toImage(event->position());
    if (!frozen_.rect().contains(at)) return;
    finish(frozen_.pixelColor(at));
}

void ColourPicker::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Only the loupe's old and new places are repainted, not the whole picture. The old one must
    // be marked before pointer_ changes. The margin of 34 below takes in the label, and 4
    // elsewhere the thickness of the ring.
    if (pointer_) update(loupeRect(*pointer_).adjusted(-4, -4, 4, 34));
    pointer_ = at;
    update(loupeRect(at).adjusted(-4, -4, 4, 34));
}

// Keeps the same order as ShotPicker::finish(): clear the member, close, then call.
void ColourPicker::finish(std::optional<QColor> colour)
{
    if (!done_) return;
    auto done = std::move(done_);
    done_ = nullptr;
    leave();
    done(colour);
}

} // namespace kestrove
