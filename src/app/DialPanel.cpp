#include "app/DialPanel.h"

#include "app/DropView.h"
#include "app/HoverSound.h"
#include "core/DialAppearance.h"
#include "core/Settings.h"
#include "dial/DialGeometry.h"
#include "dial/DialView.h"
#include "platform/dbus/Appearance.h"
#include "platform/desktop/Motion.h"
#include "platform/sound/Sounds.h"
#include "platform/x11/ScreenCapture.h"
#include "platform/x11/X11Windows.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <cmath>

namespace kestrove {

QPoint dialOrigin(QPoint point, QSize panel, double size)
{
    double x = point.x() - panel.width() / 2.0;
    double y = point.y() - panel.height() / 2.0;
    QScreen* screen = nullptr;
    for (QScreen* candidate : QGuiApplication::screens())
        if (candidate->geometry().contains(point)) {
            screen = candidate;
            break;
        }
    if (screen) {
        const QRect area = screen->availableGeometry();
        const double m = dialGeometry::panelOverhang * size;
        x = std::min(std::max(x, area.x() - m), area.x() + area.width() - panel.width() + m);
        y = std::min(std::max(y, area.y() - m), area.y() + area.height() - panel.height() + m);
    }
    return {int(std::lround(x)), int(std::lround(y))};
}

std::optional<QPoint> outOfTheWay(const QRect& frame, QPointF centre, double reach, const QRect& area)
{
    // In the way when the nearest point of the frame lies within reach of the centre.
    const double nx = std::clamp(centre.x(), double(frame.left()), double(frame.right() + 1));
    const double ny = std::clamp(centre.y(), double(frame.top()), double(frame.bottom() + 1));
    if (std::hypot(nx - centre.x(), ny - centre.y()) >= reach) return std::nullopt;
    constexpr int gap = 8;
    const int r = int(std::ceil(reach));
    const int cx = int(std::lround(centre.x())), cy = int(std::lround(centre.y()));
    const QPoint candidates[] = {
        {cx - r - gap - frame.width(), frame.y()},  // left of the dial
        {cx + r + gap, frame.y()},                  // right of it
        {frame.x(), cy - r - gap - frame.height()}, // above
        {frame.x(), cy + r + gap},                  // below
    };
    std::optional<QPoint> best;
    for (const QPoint& to : candidates) {
        if (!area.contains(QRect(to, frame.size()))) continue;
        if (!best || (to - frame.topLeft()).manhattanLength() < (*best - frame.topLeft()).manhattanLength()) best = to;
    }
    return best;
}

DialPanel::DialPanel(QWidget* parent) : QWidget(parent)
{
    view_ = new DialView(model_, false, this);
    platform::onDarknessChanged(this, [this](bool dark) { view_->setDesktopDark(dark); });
    drop_ = new DropView(*this, this);
    drop_->raise();
    connect(drop_, &DropView::dropped, this, &DialPanel::dropped);
    connect(drop_, &DropView::clicked, this, &DialPanel::clicked);
    connect(drop_, &DropView::dragEntered, this, &DialPanel::dragEntered, Qt::DirectConnection);
    connect(drop_, &DropView::dragLeft, this, &DialPanel::dragLeft);
    const int side = int(dialGeometry::panelSide);
    resize(side, side);
    view_->setGeometry(rect());
    drop_->setGeometry(rect());
    shaped_ = platform::prepareOverlay(*this) == platform::Backdrop::shaped;

    tracker_.setInterval(1000 / 60);
    tracker_.setTimerType(Qt::PreciseTimer);
    connect(&tracker_, &QTimer::timeout, this, [this] { trackPointer(QCursor::pos()); });
    connect(&model_, &DialModel::selectionChanged, this, &DialPanel::updateShape);
    connect(&model_, &DialModel::dialChanged, this, &DialPanel::updateShape);
}

DialPanel::~DialPanel() = default;

Prefs DialPanel::currentPrefs() const
{
    return prefs ? prefs() : Settings::shared().prefs();
}

void DialPanel::showPrefs(const Prefs& settings)
{
    // The desktop is asked only once the dial follows it.
    if (settings.mode == DialMode::automatic) view_->setDesktopDark(platform::systemIsDark());
    view_->setPrefs(settings);
}

void DialPanel::place(QPoint point, double scale)
{
    const int side = int(std::lround(dialGeometry::panelSide * scale));
    if (width() != side) {
        resize(side, side);
        view_->setGeometry(rect());
        drop_->setGeometry(rect());
    }
    move(dialOrigin(point, size(), scale));
}

void DialPanel::showEmpty(QPoint point)
{
    ++generation_;
    tracker_.stop();
    const Prefs settings = currentPrefs();
    showPrefs(settings);
    model_.setVisible(false);
    model_.setDial(Dial{});
    model_.setSelection(std::nullopt);
    shaped_ = platform::prepareOverlay(*this) == platform::Backdrop::shaped;
    const QPoint before = pos();
    const bool shown = isVisible();
    place(point, settings.size);
    openedAt_ = point;
    armed_ = false;
    // Our floating windows make way only once the dial opens: one moved from under the pointer
    // while the source still drags over it could cost this window the drag (seen with the card
    // lying under a dial opened at the screen's corner).
    if (shaped_) {
        if (!shown || pos() != before || backdropSize_.isEmpty()) takeBackdrop();
        // Nothing is drawn yet, but the pointer must lie over the window for the drag to find it.
        // From the widget's own position: until it is shown again the native window stays where
        // the last dial was, and mapFromGlobal maps through that, putting the spot off the
        // pointer (outside the window for a dial opened elsewhere).
        const QPoint centre = point - pos();
        setMask(QRegion(centre.x() - 1, centre.y() - 1, 2, 2));
    }
    show();
    platform::raiseOverlay(*this, platform::OverlayLevel::popUpMenu);
}

void DialPanel::openDial(const Dial& dial, QPoint point)
{
    ++generation_;
    const Prefs settings = currentPrefs();
    showPrefs(settings);
    view_->setReduceMotion(platform::desktopReducesMotion());
    shaped_ = platform::prepareOverlay(*this) == platform::Backdrop::shaped;
    opened_ = dial;
    model_.setDial(arranged(dial, settings));
    model_.setSelection(std::nullopt);
    model_.setKnobAngle(0);
    openedAt_ = point;
    armed_ = false;
    const QPoint before = pos();
    place(point, settings.size);
    const bool cleared = clearTheWay();
    if (shaped_ && (cleared || !isVisible() || pos() != before || backdropSize_ != size() * devicePixelRatioF()))
        takeBackdrop();
    updateShape();
    if (!shaped_) {
        const DialPalette palette = view_->palette();
        QRegion blur;
        if (palette.frosted) {
            const QPainterPath mask = QTransform::fromScale(settings.size, settings.size)
                                          .map(DialView::dialMask(int(model_.dial().slices.size()), settings));
            blur = QRegion(mask.toFillPolygon().toPolygon());
        }
        show();
        platform::setBlurBehind(*this, blur);
    } else {
        show();
    }
    platform::raiseOverlay(*this, platform::OverlayLevel::popUpMenu);

    // Shown first, then animated in, so the appearance starts once the panel is on screen.
    // (The panel is the context: the call is dropped if the panel goes first.)
    const int opened = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, opened] {
            if (generation_ == opened) model_.setVisible(true);
        },
        Qt::QueuedConnection);
    tracker_.start();
}

void DialPanel::trackPointer(QPoint point)
{
    if (!armed_) {
        const QPoint moved = point - openedAt_;
        armed_ = std::hypot(moved.x(), moved.y()) > 6;
        if (!armed_) return;
    }
    const Prefs settings = currentPrefs();
    const QPointF centre(x() + width() / 2.0, y() + height() / 2.0);
    const double dx = (point.x() - centre.x()) / settings.size;
    const double dy = (point.y() - centre.y()) / settings.size;
    const bool changed = model_.updateSelection(dx, dy);
    // Moving onto a slice sounds; moving off every slice is silent. There is no haptic device.
    if (changed && model_.selection()) playHoverSound(settings.hoverSound, sounds ? *sounds : platform::systemSounds());
}

void DialPanel::dragLeft(QPoint point)
{
    if (!isVisible() || model_.dial().slices.isEmpty() || !model_.visible()) return;
    const QPointF centre(x() + width() / 2.0, y() + height() / 2.0);
    const double reach = dialGeometry::outerRadius * currentPrefs().size;
    if (std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= reach) Q_EMIT dragAbandoned();
}

void DialPanel::closeDial()
{
    tracker_.stop();
    model_.setVisible(false);
    const int closing = generation_;
    QTimer::singleShot(200, this, [this, closing] {
        if (generation_ == closing) hide();
    });
}

std::optional<Action> DialPanel::chosenAction() const
{
    return model_.selectedAction();
}

void DialPanel::takeBackdrop()
{
    // Taken while the panel is away from that place, so it holds what lies beneath it. (A
    // panel still fading out elsewhere is not under the new place.)
    const qreal ratio = devicePixelRatioF();
    const QRect area(qRound(x() * ratio), qRound(y() * ratio), qRound(width() * ratio), qRound(height() * ratio));
    // Taken before the panel is shown: afterwards the picture could hold the panel itself.
    backdrop_ = platform::requestScreenArea(area).take().value_or(QImage());
    backdrop_.setDevicePixelRatio(ratio);
    backdropSize_ = area.size();
}

bool DialPanel::clearTheWay()
{
    // Before the backdrop is taken, so that what moved is not in it.
    bool moved = false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible()) moved = moveAside(*window) || moved;
    if (!watching_) {
        qApp->installEventFilter(this);
        watching_ = true;
    }
    return moved;
}

bool DialPanel::moveAside(QWidget& window)
{
    // Only the floating windows that are drawn over everything; the editors and the settings
    // window belong to the window manager.
    if (!window.isWindow() || !(window.windowFlags() & Qt::X11BypassWindowManagerHint)) return false;
    QScreen* screen = QGuiApplication::screenAt(window.geometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QPointF centre(x() + width() / 2.0, y() + height() / 2.0);
    const double reach = dialGeometry::outerRadius * currentPrefs().size;
    const std::optional<QPoint> to =
        outOfTheWay(window.frameGeometry(), centre, reach, screen ? screen->availableGeometry() : QRect());
    if (!to) return false;
    const QPoint from = window.pos();
    window.move(*to);
    auto known = std::find_if(moved_.begin(), moved_.end(), [&](const Moved& m) { return m.window == &window; });
    if (known != moved_.end())
        known->to = *to; // moved again: back to where it was first
    else
        moved_.append({&window, from, *to});
    return true;
}

void DialPanel::putBack()
{
    if (watching_) {
        qApp->removeEventFilter(this);
        watching_ = false;
    }
    const QList<Moved> moved = std::exchange(moved_, {});
    for (const Moved& m : moved)
        // Not when it was moved meanwhile (a new card placed anew, the shelf dragged away).
        if (m.window && m.window->pos() == m.to) m.window->move(m.from);
}

bool DialPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A window that comes while the dial fades out is left where it comes: the dial is going.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType() && isVisible() &&
        model_.visible()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow()) moveAside(*window);
    }
    return QWidget::eventFilter(watched, event);
}

void DialPanel::hideEvent(QHideEvent* event)
{
    putBack();
    QWidget::hideEvent(event);
}

void DialPanel::paintEvent(QPaintEvent*)
{
    if (!shaped_ || backdrop_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), backdrop_);
}

void DialPanel::updateShape()
{
    if (!shaped_) return;
    // Without a compositor the window is cut to what the dial draws, and to the whole round
    // area where a slice can be chosen, so that a drop wherever a slice lights up finds the
    // window; there the screen beneath is drawn (takeBackdrop). With slices, everything the
    // dial draws lies inside that round area (the chips reach 170 + 25 points and their
    // shadows 10 more, short of the 214), so it is the shape: nothing needs drawing to find it.
    if (!model_.dial().slices.isEmpty()) {
        const double r = dialGeometry::outerRadius * currentPrefs().size + 1;
        const QPointF c(width() / 2.0, height() / 2.0);
        setMask(QRegion(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect(), QRegion::Ellipse));
        return;
    }
    QImage frame(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(devicePixelRatioF());
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        view_->renderSettled(painter);
    }
    const QImage alpha = frame.scaled(size()).createAlphaMask(Qt::ThresholdAlphaDither);
    setMask(QRegion(QBitmap::fromImage(alpha)));
}

void DialPanel::followSettings()
{
    if (!isVisible() || model_.dial().slices.isEmpty()) return;
    const Prefs settings = currentPrefs();
    showPrefs(settings);
    const Dial dial = arranged(opened_, settings);
    if (!(dial == model_.dial())) {
        model_.setSelection(std::nullopt);
        model_.setDial(dial);
    }
    place(openedAt_, settings.size);
    updateShape();
}

} // namespace kestrove
