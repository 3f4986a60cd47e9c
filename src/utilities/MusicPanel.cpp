/*
 * Shows the music player as a window that slides in and out at the screen's right edge. toggle and
 * the view's signals lead to setOut or closePanel, which keep out_, the player's polling and the
 * view's ticking in step. Each slide animates the window's geometry from where it is to what
 * panelFrame works out at that moment.
 */
#include "utilities/MusicPanel.h"

#include "platform/desktop/Motion.h"
#include "platform/x11/X11Windows.h"
#include "utilities/MusicView.h"

#include <QBoxLayout>
#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>

namespace kestrove {

// In a 1920 by 1040 area at the origin the panel is 470 high at y 285, with x 1580 when out and
// 1904 when tucked. An area 400 high gives a height of 380 at y 10.
QRect panelFrameIn(const QRect& visible, bool out)
{
    const int height = std::max(1, std::min(visible.height() - 20, MusicPanel::panelHeight));
    const int x = visible.x() + visible.width() - (out ? MusicPanel::panelWidth : MusicPanel::peek);
    const int y = visible.y() + (visible.height() - height) / 2;
    return {x, y, MusicPanel::panelWidth, height};
}

MusicPanel::MusicPanel(Settings& settings, std::unique_ptr<platform::MediaPlayers> players, QUrl lyricsBase,
                       QWidget* parent)
    : QWidget(parent),
      player_(settings, std::move(players), std::move(lyricsBase)),
      view_(new MusicView(player_, settings, this)),
      slide_(new QPropertyAnimation(this, "geometry", this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The frame is the panel's own business: on a small screen the content gives way.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(view_);
    resize(panelWidth, panelHeight);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    // The same signal tucks the panel in or brings it out, depending on out_.
    connect(view_, &MusicView::tuckRequested, this, [this] { setOut(!out_); });
    connect(view_, &MusicView::closeRequested, this, &MusicPanel::closePanel);
}

MusicPanel::~MusicPanel() = default;

// Worked out anew on each call, so a slide can end on another screen if the pointer has moved
// there. Without any screen the empty area still gives a height of one.
QRect MusicPanel::panelFrame(bool out) const
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return panelFrameIn(screen ? screen->availableGeometry() : QRect(), out);
}

bool MusicPanel::isSliding() const
{
    return slide_->state() == QAbstractAnimation::Running;
}

void MusicPanel::toggle()
{
    if (isVisible() && out_) {
        closePanel();
        return;
    }
    if (!isVisible()) {
        // Asked again each time the panel is shown, before reshape, which relies on shaped_.
        shaped_ = platform::prepareOverlay(*this) == platform::Backdrop::shaped;
        view_->setShaped(shaped_);
        // A mask from an earlier showing would otherwise go on cutting the window.
        if (!shaped_) clearMask();
        // Placed tucked before it is shown, so that the slide starts at the edge.
        setGeometry(panelFrame(false));
        reshape();
        show();
        raise();
    }
    setOut(true);
}

void MusicPanel::setOut(bool out)
{
    out_ = out;
    if (out)
        player_.startPolling();
    else
        player_.stopPolling();
    view_->setTicking(out);
    // A slide still under way is halted first and the new one starts from the geometry reached, so
    // turning back midway makes no jump.
    slide_->stop();
    // With a duration of 0 the animation goes straight to its end value.
    slide_->setDuration(platform::desktopReducesMotion() ? 0 : slideMs);
    slide_->setStartValue(geometry());
    slide_->setEndValue(panelFrame(out));
    slide_->start();
}

void MusicPanel::closePanel()
{
    player_.stopPolling();
    view_->setTicking(false);
    slide_->stop();
    out_ = false;
    hide();
}

// A slide to an area of another height also resizes the window, and the mask has to follow.
void MusicPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reshape();
}

void MusicPanel::reshape()
{
    // Without a compositor the transparent corners would be black: the window is cut to the
    // handle and the card.
    if (shaped_) setMask(MusicView::shapeFor(size()));
}

} // namespace kestrove
