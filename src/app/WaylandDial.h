#pragma once

#include "app/DropIntake.h"
#include "app/JobRequest.h"
#include "app/ShellPorts.h"
#include "card/CardContent.h"
#include "core/Prefs.h"
#include "dial/DialModel.h"
#include "platform/wayland/DialTrigger.h"
#include "platform/wayland/LayerOverlay.h"

#include <QImage>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace kestrove {

namespace platform {
class Sounds;
} // namespace platform

class DialView;

// Where a dial panel of side `panel` goes on an overlay of `surface` for a pointer at `point`:
// centred on it, hanging over the surface's edges by at most the transparent margin around the
// chips (as the panel does over a screen's). Not moved while the surface's size is unknown.
QPoint overlayDialOrigin(QPoint point, int panel, QSize surface, double size);

// The URI list a drag offers, read as the X11 drop reads it: its local files. None when it
// names none.
std::optional<DropContent> uriListContent(const QByteArray& uriList);

// The card that says why a trigger opened no dial, or why the dial went.
CardContent overlayFailureCard(platform::LayerOverlay::Failure failure);

// The dial on a Wayland compositor, for the drags of native Wayland programs, which the X11
// gesture never sees. A compositor-side trigger (a key binding, a script, GNOME Shell's
// extension) asks for it; it maps an overlay over the output (or a dial window that the
// desktop places under the pointer) and waits for what comes over it: a drag opens the dial for the
// dragged files where it enters, the pointer alone the quick dial for clicks. Aimed, dropped
// on and clicked as the dial panel is, drawn by the same dial drawing into the overlay. Nothing
// keeps the overlay up: no entry in a short while, a drop, a click, the drag leaving, Escape
// or the compositor taking it all close it. Points are the overlay's logical pixels. Main
// thread only.
class WaylandDial final : public QObject, public DialPort {
    Q_OBJECT

public:
    struct Shell {
        // The current settings; the shared settings when empty.
        std::function<Prefs()> prefs;
        // The quick dial as it is now (keep awake and focus on or off).
        std::function<Dial()> quickDial;
        // Whether the X11 dial panel is showing a dial: that one wins.
        std::function<bool()> otherDialShown;
        // The hover sound's player; the desktop's when none.
        platform::Sounds* sounds = nullptr;
        // Shows a card of the shell's (why no dial shows).
        std::function<void(const CardContent&)> showCard;
    };

    enum class State {
        idle,      // no overlay
        waiting,   // mapped, nothing has entered yet
        reading,   // a drag entered: its files are being read
        fileDial,  // the dial for the dragged files follows the drag
        clickDial, // the quick dial waits for a click
        closing,   // the dial fades out; the overlay goes after it
    };

    // How long the overlay waits for a drag or the pointer to enter.
    static constexpr int waitForEntryMs = 3000;
    // How long the dial takes to fade out before the overlay goes.
    static constexpr int fadeOutMs = 200;

    WaylandDial(platform::LayerOverlay& overlay, ShellThreads& threads, Shell shell, QObject* parent = nullptr);
    ~WaylandDial() override;

    State state() const { return state_; }
    DialModel& model() { return model_; }
    // The dial's last picture handed to the overlay (at its buffer scale), where it went.
    const QImage& frame() const { return frame_; }
    QPoint frameOrigin() const { return origin_; }
    QPoint openedAt() const { return openedAt_; }

    void openDial(const Dial& dial, QPoint centre) override;
    void trackPointer(QPoint point) override;
    void closeDial() override;
    std::optional<Action> chosenAction() const override;
    Dial shownDial() const override { return model_.dial(); }

    // Draws the dial's current frame into the overlay when it changed or moves (the frame
    // timer calls it while a dial shows).
    void drawFrame();

public Q_SLOTS:
    // The compositor's trigger fired. Ignored while this dial or the X11 one shows.
    void open(const kestrove::platform::DialTrigger& trigger);

Q_SIGNALS:
    // Files were dropped on a chosen slice: the shell runs the action as for the X11 drop.
    void dropped(const DropContent& content, const Action& action);
    // A slice of the quick dial was clicked.
    void actionChosen(const JobRequest& request);

private:
    Prefs currentPrefs() const;
    double dialSize() const;
    // Where the dial opens for a drag or the pointer that came in at `entered`.
    QPoint dialCentre(QPoint entered) const;
    void dragEntered(QPoint at, const QStringList& mimeTypes);
    void contentRead(const std::optional<QByteArray>& data);
    void dragMoved(QPoint at);
    void dropArrived(QPoint at);
    void pointerEntered(QPoint at);
    void pointerPressed(QPoint at);
    // Closes whatever shows: the dial fades out first when there is one.
    void close();
    // The overlay is gone (taken away by us or by the compositor).
    void ended();
    // Says why no dial shows, once for each reason in a run.
    void tell(platform::LayerOverlay::Failure failure);

    platform::LayerOverlay& overlay_;
    ShellThreads& threads_;
    Shell shell_;
    DialModel model_;
    std::unique_ptr<DialView> view_;
    State state_ = State::idle;
    platform::DialTrigger::Dial asked_ = platform::DialTrigger::Dial::files;
    int generation_ = 0;
    QPoint enteredAt_;
    QPoint lastPoint_;
    QPoint openedAt_;
    QPoint origin_;
    bool armed_ = false;
    std::optional<DropContent> content_;
    QTimer frames_;
    bool dirty_ = false;
    int drawnScale_ = 0;
    QImage frame_;
    QList<platform::LayerOverlay::Failure> told_;
};

} // namespace kestrove
