/*
 * Runs the dial on a Wayland overlay as a state machine driven by the overlay's signals. open()
 * shows the overlay and waits: a drag leads through reading its file list to the file dial, a bare
 * pointer to the quick dial. openDial places either one, trackPointer picks the slice, and a timer
 * paints the frames. A dial ends through close() or the overlay's closed signal, and ended()
 * brings the state back to idle. Delayed callbacks carry a generation number and check it with the
 * state, so an answer from an earlier step does nothing.
 */
#include "app/WaylandDial.h"

#include "app/HoverSound.h"
#include "app/JobCompletion.h"
#include "core/FileDials.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "dial/DialGeometry.h"
#include "dial/DialView.h"
#include "platform/desktop/Motion.h"
#include "platform/sound/Sounds.h"

#include <QMimeData>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kestrove {

namespace {

const QString uriListType = QStringLiteral("text/uri-list");

} // namespace

// Turns the dial's centre into the panel's top left corner, kept near the surface. If the overhang
// m came to 20, a 300 wide panel centred at x = 100 would want x = -50 and be held at -20; on a
// surface 1920 wide, x could reach 1640.
QPoint overlayDialOrigin(QPoint point, int panel, QSize surface, double size)
{
    double x = point.x() - panel / 2.0;
    double y = point.y() - panel / 2.0;
    // An empty size means there are no edges to hold to yet, so the point is used as it is.
    if (!surface.isEmpty()) {
        const double m = dialGeometry::panelOverhang * size;
        // The right and bottom limits are applied last and win when the surface is too small for
        // both. std::clamp would not allow its low edge to lie above its high one.
        x = std::min(std::max(x, -m), surface.width() - panel + m);
        y = std::min(std::max(y, -m), surface.height() - panel + m);
    }
    return {int(std::lround(x)), int(std::lround(y))};
}

std::optional<DropContent> uriListContent(const QByteArray& uriList)
{
    // The bytes are wrapped as mime data because that is what readDropContent takes.
    QMimeData mime;
    mime.setData(uriListType, uriList);
    std::optional<DropContent> content = readDropContent(mime);
    // Only files: a list that names no file offers nothing else here.
    if (!content || !content->files()) return std::nullopt;
    return content;
}

// `none` gives an empty card; open() replaces it with noCompositor before telling.
CardContent overlayFailureCard(platform::LayerOverlay::Failure failure)
{
    using Failure = platform::LayerOverlay::Failure;
    const QString x11 = localize("The dial still opens for drags from programs that run through XWayland.");
    CardContent card;
    switch (failure) {
    case Failure::noCompositor:
        card = errorCard(localize("The dial can't open: no Wayland compositor answers"));
        card.detail = x11;
        break;
    case Failure::noLayerShell:
        card = errorCard(localize("The dial can't open over other windows on this desktop"));
        card.detail = localize("This compositor has no layer shell.") + u' ' + x11;
        break;
    case Failure::connectionLost:
        card = errorCard(localize("The dial closed: the connection to the compositor broke"));
        card.detail = localize("Kestrove connects again at the next trigger.");
        break;
    case Failure::none: break;
    }
    return card;
}

WaylandDial::WaylandDial(platform::LayerOverlay& overlay, ShellThreads& threads, Shell shell, QObject* parent)
    : QObject(parent),
      overlay_(overlay),
      threads_(threads),
      shell_(std::move(shell)),
      view_(std::make_unique<DialView>(model_, false))
{
    // Whole-number division gives 16 ms, slightly more than 60 ticks a second.
    frames_.setInterval(1000 / 60);
    frames_.setTimerType(Qt::PreciseTimer);
    connect(&frames_, &QTimer::timeout, this, &WaylandDial::drawFrame);
    // A change of the model only marks the picture as old. Several changes between two ticks then
    // cost one drawing.
    for (auto changed : {&DialModel::dialChanged, &DialModel::selectionChanged, &DialModel::knobAngleChanged,
                         &DialModel::visibleChanged})
        connect(&model_, changed, this, [this] { dirty_ = true; });

    using platform::LayerOverlay;
    connect(&overlay_, &LayerOverlay::dragEntered, this, &WaylandDial::dragEntered);
    connect(&overlay_, &LayerOverlay::dragMoved, this, &WaylandDial::dragMoved);
    connect(&overlay_, &LayerOverlay::dragLeft, this, [this] {
        // The quick dial and a fade already running are left alone when a drag leaves.
        if (state_ == State::waiting || state_ == State::reading || state_ == State::fileDial) close();
    });
    connect(&overlay_, &LayerOverlay::dropped, this, &WaylandDial::dropArrived);
    connect(&overlay_, &LayerOverlay::pointerEntered, this, &WaylandDial::pointerEntered);
    connect(&overlay_, &LayerOverlay::pointerMoved, this, [this](QPoint at) {
        if (state_ == State::clickDial) trackPointer(at);
    });
    connect(&overlay_, &LayerOverlay::pointerPressed, this, &WaylandDial::pointerPressed);
    connect(&overlay_, &LayerOverlay::escapePressed, this, [this] {
        if (state_ != State::idle && state_ != State::closing) close();
    });
    connect(&overlay_, &LayerOverlay::closed, this, [this] {
        // The overlay is already gone, so there is no fade. The state is idle before a card is
        // shown.
        ended();
        if (overlay_.failure() == LayerOverlay::Failure::connectionLost) tell(LayerOverlay::Failure::connectionLost);
    });
}

WaylandDial::~WaylandDial()
{
    // No fade here: its callback would find this object gone.
    if (state_ != State::idle) overlay_.hide();
}

Prefs WaylandDial::currentPrefs() const
{
    return shell_.prefs ? shell_.prefs() : Settings::shared().prefs();
}

double WaylandDial::dialSize() const
{
    // The size the dial was opened with, from the settings openDial gave the view, so that pointer
    // and picture use the same scale.
    return view_->prefs().size;
}

QPoint WaylandDial::dialCentre(QPoint entered) const
{
    // The desktop put the window under the pointer: the dial fills it, wherever a drag came in.
    if (!overlay_.isWindow()) return entered;
    const QSize window = overlay_.size();
    // With no size known yet, the point of entry has to do.
    return window.isEmpty() ? entered : QPoint(window.width() / 2, window.height() / 2);
}

void WaylandDial::open(const platform::DialTrigger& trigger)
{
    // One dial at a time: a second trigger while this one is up changes nothing.
    if (state_ != State::idle) return;
    if (shell_.otherDialShown && shell_.otherDialShown()) return;
    // A dial window is the dial panel's size; an overlay covers its output whatever is asked.
    const int side = int(std::lround(dialGeometry::panelSide * currentPrefs().size));
    if (!overlay_.show(trigger.pointer, QSize(side, side))) {
        // Otherwise the key press would open nothing and say nothing.
        const platform::LayerOverlay::Failure failure = overlay_.failure();
        tell(failure == platform::LayerOverlay::Failure::none ? platform::LayerOverlay::Failure::noCompositor
                                                              : failure);
        return;
    }
    asked_ = trigger.dial;
    state_ = State::waiting;
    content_.reset();
    // The empty dial and the empty frame tell close() that nothing has been drawn, so it hides the
    // overlay without a fade.
    model_.setDial(Dial{});
    model_.setVisible(false);
    frame_ = {};
    // If neither drag nor pointer comes in time, the overlay is taken down again. An entry changes
    // the state, and the timer then finds nothing to do.
    const int waiting = ++generation_;
    QPointer<WaylandDial> self(this);
    threads_.after(std::chrono::milliseconds(waitForEntryMs), [self, waiting] {
        if (WaylandDial* d = self.data(); d && d->generation_ == waiting && d->state_ == State::waiting) d->close();
    });
}

void WaylandDial::dragEntered(QPoint at, const QStringList& mimeTypes)
{
    if (state_ != State::waiting) return;
    // The quick dial takes no drop, and a drag of no files has no dial here: the overlay gets
    // out of its way.
    if (asked_ != platform::DialTrigger::Dial::files || !mimeTypes.contains(uriListType)) return close();
    state_ = State::reading;
    // The dial opens later around the point of entry, while lastPoint_ follows the drag during the
    // reading.
    enteredAt_ = lastPoint_ = at;
    const int reading = ++generation_;
    QPointer<WaylandDial> self(this);
    overlay_.receive(uriListType, [self, reading](const std::optional<QByteArray>& data) {
        if (WaylandDial* d = self.data(); d && d->generation_ == reading && d->state_ == State::reading)
            d->contentRead(data);
    });
}

void WaylandDial::contentRead(const std::optional<QByteArray>& data)
{
    // Data that didn't arrive and a list without files end the same way.
    content_ = data ? uriListContent(*data) : std::nullopt;
    if (!content_) return close();
    state_ = State::fileDial;
    openDial(makeFileDial(fileKinds(*content_), itemCount(*content_)), dialCentre(enteredAt_));
    // The drag may have moved on while the list was read, and the slice under it should be chosen
    // without waiting for another move.
    trackPointer(lastPoint_);
    overlay_.acceptDrop(chosenAction().has_value());
}

void WaylandDial::dragMoved(QPoint at)
{
    lastPoint_ = at;
    if (state_ != State::fileDial) return;
    trackPointer(at);
    // Said again after each move, so the drag is accepted only while a slice with an action is
    // chosen.
    overlay_.acceptDrop(chosenAction().has_value());
}

void WaylandDial::dropArrived(QPoint at)
{
    if (state_ != State::fileDial) {
        // The drop still gets its answer when no file dial is open, and the answer is no.
        overlay_.finishDrop(false);
        if (state_ != State::idle && state_ != State::closing) close();
        return;
    }
    trackPointer(at);
    const std::optional<Action> action = chosenAction();
    overlay_.finishDrop(action.has_value());
    // Copied, and the action taken, before close(), which can lead to ended() and clear both. The
    // signal goes out last, when the dial is already on its way out.
    const DropContent content = *content_;
    close();
    if (action) Q_EMIT dropped(content, *action);
}

void WaylandDial::pointerEntered(QPoint at)
{
    // The pointer with no drag: the trigger came with nothing dragged, and the quick dial
    // opens for clicks, as the quick keys open it on X11.
    if (state_ != State::waiting) return;
    state_ = State::clickDial;
    // Outdates the wait begun in open().
    ++generation_;
    openDial(shell_.quickDial ? shell_.quickDial() : makeQuickDial(false, false), dialCentre(at));
    overlay_.takeKeyboard();
}

void WaylandDial::pointerPressed(QPoint at)
{
    if (state_ == State::clickDial) {
        // The place of the press counts even if no move was reported before it. With no action
        // chosen, the press just closes the dial.
        trackPointer(at);
        const std::optional<Action> action = chosenAction();
        close();
        if (action) Q_EMIT actionChosen({*action});
        return;
    }
    // A click over the overlay before anything opened on it: it is in the way.
    if (state_ == State::waiting) close();
}

void WaylandDial::openDial(const Dial& dial, QPoint centre)
{
    const Prefs settings = currentPrefs();
    // Comes before the pointer is tracked or a frame drawn, since both take the dial's size from
    // the view.
    view_->setPrefs(settings);
    view_->setReduceMotion(platform::desktopReducesMotion());
    const int side = int(std::lround(dialGeometry::panelSide * settings.size));
    view_->resize(side, side);
    model_.setDial(arranged(dial, settings));
    model_.setSelection(std::nullopt);
    model_.setKnobAngle(0);
    model_.setVisible(true);
    openedAt_ = centre;
    armed_ = false;
    origin_ = overlayDialOrigin(centre, side, overlay_.size(), settings.size);
    dirty_ = true;
    frames_.start();
    // Drawn at once, so the dial doesn't wait for the first tick.
    drawFrame();
}

void WaylandDial::trackPointer(QPoint point)
{
    if (model_.dial().slices.isEmpty()) return;
    if (!armed_) {
        const QPoint moved = point - openedAt_;
        // The pointer must first travel more than 6 from where the dial opened, so opening alone
        // chooses nothing: a move of (4, 4) is about 5.7 and too short, (5, 4) is about 6.4 and
        // enough. Once armed, it stays so until the next opening.
        armed_ = std::hypot(moved.x(), moved.y()) > 6;
        if (!armed_) return;
    }
    // Turns the pointer into an offset from the dial's centre at size 1: with size 1.5, a point 90
    // to the right gives dx = 60.
    const double size = dialSize();
    const double half = dialGeometry::panelSide * size / 2.0;
    const double dx = (point.x() - (origin_.x() + half)) / size;
    const double dy = (point.y() - (origin_.y() + half)) / size;
    // Moving onto a slice sounds; moving off every slice is silent.
    if (model_.updateSelection(dx, dy) && model_.selection())
        playHoverSound(view_->prefs().hoverSound, shell_.sounds ? *shell_.sounds : platform::systemSounds());
}

std::optional<Action> WaylandDial::chosenAction() const
{
    return model_.selectedAction();
}

void WaylandDial::closeDial()
{
    close();
}

void WaylandDial::close()
{
    if (state_ == State::idle || state_ == State::closing) return;
    const bool drawn = !model_.dial().slices.isEmpty() && !frame_.isNull();
    model_.setVisible(false);
    if (!drawn) {
        overlay_.hide();
        ended();
        return;
    }
    // The dial fades out as the panel's does; then the overlay goes.
    state_ = State::closing;
    // Frames go on during the fade, since only ended() stops the timer. If the overlay closes by
    // itself meanwhile, ended() raises the number and this callback does nothing.
    const int closing = ++generation_;
    QPointer<WaylandDial> self(this);
    threads_.after(std::chrono::milliseconds(fadeOutMs), [self, closing] {
        if (WaylandDial* d = self.data(); d && d->generation_ == closing && d->state_ == State::closing) {
            d->overlay_.hide();
            d->ended();
        }
    });
}

void WaylandDial::ended()
{
    // Outdates the callbacks still on their way, so they can't touch the next dial.
    ++generation_;
    state_ = State::idle;
    frames_.stop();
    content_.reset();
    model_.setVisible(false);
    model_.setDial(Dial{});
    model_.setSelection(std::nullopt);
}

void WaylandDial::tell(platform::LayerOverlay::Failure failure)
{
    // Each kind of failure is told once in this object's life, so repeated triggers don't bring
    // the same card again.
    if (told_.contains(failure)) return;
    told_ << failure;
    qWarning("The Wayland dial can't show: %s", qPrintable(overlayFailureCard(failure).title));
    if (shell_.showCard) shell_.showCard(overlayFailureCard(failure));
}

void WaylandDial::drawFrame()
{
    if (state_ == State::idle || model_.dial().slices.isEmpty()) return;
    const int scale = std::max(1, overlay_.scale());
    // An unchanged, still picture is not drawn again, but a new scale needs one with other pixels.
    if (!dirty_ && !view_->animating() && scale == drawnScale_) return;
    const QSize surface = overlay_.size();
    const int side = view_->width();
    // The surface's size is known once it is mapped; a dial opened before that is placed again.
    origin_ = overlayDialOrigin(openedAt_, side, surface, dialSize());
    // Sized in device pixels: a side of 300 at scale 2 makes 600 by 600, and the ratio set next
    // lets the view go on painting in units of 300. The fill is needed because a new QImage starts
    // with undefined pixels.
    QImage image(QSize(side, side) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        view_->render(painter);
    }
    // Every buffer still shown: this picture waits for the next frame.
    if (!overlay_.draw(image, origin_)) return;
    // Noted only once the overlay took the picture; otherwise a change could be lost, and close()
    // would fade a dial that was never shown.
    frame_ = image;
    dirty_ = false;
    drawnScale_ = scale;
}

} // namespace kestrove
