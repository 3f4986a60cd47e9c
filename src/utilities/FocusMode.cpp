#include "utilities/FocusMode.h"

#include "core/Texts.h"
#include "platform/x11/X11Windows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>

namespace kestrove {

std::optional<quint32> focusTarget(const std::vector<platform::ClientWindow>& frontFirst, std::optional<quint32> active,
                                   qint64 ownPid, const QSet<quint32>& ownWindows)
{
    if (!active) return std::nullopt;
    const auto activeEntry = std::find_if(frontFirst.begin(), frontFirst.end(),
                                          [&](const platform::ClientWindow& w) { return w.id == *active; });
    if (activeEntry == frontFirst.end()) return std::nullopt;
    const auto ours = [&](const platform::ClientWindow& w) {
        return (ownPid != 0 && w.pid == ownPid) || ownWindows.contains(w.id);
    };
    if (ours(*activeEntry)) return std::nullopt;
    const auto qualifies = [&](const platform::ClientWindow& w) {
        return w.normal && !w.hidden && !ours(w) && w.frame.width() > 120 && w.frame.height() > 80;
    };
    // A window that names no process stands for its app alone.
    if (activeEntry->pid == 0) return qualifies(*activeEntry) ? std::optional(activeEntry->id) : std::nullopt;
    for (const platform::ClientWindow& w : frontFirst)
        if (w.pid == activeEntry->pid && qualifies(w)) return w.id;
    return std::nullopt;
}

namespace {

// Whether `overlay` comes right after `target` in the front-first list, other overlays of ours
// between them aside.
bool directlyBelow(const std::vector<platform::ClientWindow>& frontFirst, quint32 overlay, quint32 target,
                   const QSet<quint32>& own)
{
    const auto at = std::find_if(frontFirst.begin(), frontFirst.end(),
                                 [&](const platform::ClientWindow& w) { return w.id == target; });
    for (auto it = at == frontFirst.end() ? at : std::next(at); it != frontFirst.end(); ++it) {
        if (it->id == overlay) return true;
        if (!own.contains(it->id)) return false;
    }
    return false;
}

} // namespace

FocusOverlay::FocusOverlay(const QRect& screen)
{
    // A managed window, so that the window manager stacks it among the others; never focused
    // and transparent to the pointer, so clicks reach the windows it dims.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                   Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setWindowOpacity(0.0);
    setGeometry(screen);
    fade_ = new QPropertyAnimation(this, "windowOpacity", this);
}

void FocusOverlay::fadeTo(qreal opacity, int ms)
{
    fade_->stop();
    fade_->setDuration(ms);
    fade_->setStartValue(windowOpacity());
    fade_->setEndValue(opacity);
    fade_->start();
}

void FocusOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), QColor::fromRgbF(0.06f, 0.06f, 0.075f, 0.72f));
}

FocusMode::FocusMode(QObject* parent) : QObject(parent)
{
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, &FocusMode::update);
}

FocusMode::~FocusMode() = default;

std::optional<QString> FocusMode::start()
{
    if (isOn_) return std::nullopt;
    if (!platform::onX11() || !platform::compositorRunning())
        return localize("Focus needs a desktop with compositing turned on");
    isOn_ = true;
    missed_ = 0;
    raiseInstead_ = false;
    screensChanged();
    timer_.start();
    update();
    Q_EMIT changed();
    return std::nullopt;
}

void FocusMode::makeLayers()
{
    for (auto& layer : layers_) layer->hide();
    layers_.clear();
    front_.reset();
    for (QScreen* screen : QGuiApplication::screens()) {
        auto layer = std::make_unique<FocusOverlay>(screen->geometry());
        layer->show();
        platform::setBlurBehind(*layer, QRegion(layer->rect()));
        layers_.push_back(std::move(layer));
    }
}

void FocusMode::screensChanged()
{
    if (!isOn_) return;
    // Watched anew each time, so that a screen that was just added is watched too.
    for (const auto& c : screenWatch_) disconnect(c);
    screenWatch_.clear();
    screenWatch_.push_back(connect(qGuiApp, &QGuiApplication::screenAdded, this, &FocusMode::screensChanged));
    screenWatch_.push_back(connect(qGuiApp, &QGuiApplication::screenRemoved, this, &FocusMode::screensChanged));
    for (QScreen* screen : QGuiApplication::screens())
        screenWatch_.push_back(connect(screen, &QScreen::geometryChanged, this, &FocusMode::screensChanged));
    makeLayers();
}

void FocusMode::update()
{
    QSet<quint32> own;
    for (const auto& layer : layers_) own.insert(quint32(layer->winId()));
    const std::vector<platform::ClientWindow> windows = platform::clientWindowsFrontFirst();
    const auto target = focusTarget(windows, platform::activeWindow(), QCoreApplication::applicationPid(), own);
    const bool moved = target != front_;
    front_ = target;
    if (!target) {
        if (moved)
            for (const auto& layer : layers_) layer->fadeTo(0.0, 200);
        return;
    }
    // Asked again whenever an overlay is not right below the front window: a window manager
    // ignores the request for a window it has not managed yet, and may raise the overlay later
    // with a new window. One that ignores the sibling gets the overlays raised and then the
    // front window raised above them, which leaves the same order.
    const bool placed = std::all_of(layers_.begin(), layers_.end(), [&](const auto& layer) {
        return directlyBelow(windows, quint32(layer->winId()), *target, own);
    });
    if (moved || placed)
        missed_ = 0;
    else if (++missed_ >= 2)
        raiseInstead_ = true; // for the rest of this run
    if (moved || !placed) {
        for (const auto& layer : layers_) {
            if (raiseInstead_)
                platform::raiseWindow(quint32(layer->winId()));
            else
                platform::restackBelow(quint32(layer->winId()), *target);
        }
        if (raiseInstead_) platform::raiseWindow(*target);
    }
    if (moved)
        for (const auto& layer : layers_) layer->fadeTo(1.0, 200);
}

void FocusMode::stop()
{
    if (!isOn_) return;
    isOn_ = false;
    timer_.stop();
    for (const auto& c : screenWatch_) disconnect(c);
    screenWatch_.clear();
    // The old overlays fade out on their own and go once faded; a new start makes new ones.
    for (auto& layer : layers_) {
        FocusOverlay* fading = layer.release();
        fading->fadeTo(0.0, 250);
        QTimer::singleShot(260, fading, [fading] {
            fading->hide();
            fading->deleteLater();
        });
    }
    layers_.clear();
    Q_EMIT changed();
}

std::vector<FocusOverlay*> FocusMode::layers() const
{
    std::vector<FocusOverlay*> result;
    for (const auto& layer : layers_) result.push_back(layer.get());
    return result;
}

} // namespace kestrove
