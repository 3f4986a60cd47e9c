#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrove::platform {

// A transparent surface over a whole output of a Wayland compositor, above every window (a
// layer-shell overlay): where the dial is drawn when a compositor-side trigger fires, and the
// target of a drag that passes over it. On a desktop with no layer shell whose own part places
// the app's windows (GNOME Shell, through the app's extension) it is a dial window instead: a
// plain window of the dial's size, transparent around the dial, that the desktop puts under the
// pointer and above the others. Every point it reports is in the surface's logical pixels, its
// top-left corner at (0, 0). Main thread only.
class LayerOverlay : public QObject {
    Q_OBJECT

public:
    // The drag's data of one type, or none when it did not come within the limits.
    using Received = std::function<void(const std::optional<QByteArray>& data)>;
    // Why the overlay can't show, or went against the app's will.
    enum class Failure { none, noCompositor, noLayerShell, connectionLost };

    ~LayerOverlay() override = default;

    // Maps the overlay on the output that holds `pointer` (the compositor's logical
    // coordinates), or the one the compositor picks when there is none or no output holds it;
    // a dial window is `window` large (logical pixels) wherever the desktop puts it. False when
    // there is no compositor or it has no layer shell (no window shell, for a dial window);
    // nothing is mapped then.
    virtual bool show(std::optional<QPoint> pointer, QSize window) = 0;
    // A dial window: the dial goes in its middle, wherever a drag comes in.
    virtual bool isWindow() const = 0;
    // Takes the overlay away; the drag over it, if any, is refused.
    virtual void hide() = 0;
    virtual bool shown() const = 0;
    // What made the last show fail, or connectionLost from the connection breaking until the
    // next show; none otherwise.
    virtual Failure failure() const = 0;
    // The surface's logical size and the buffer scale of its output; empty until the
    // compositor has said how large it is.
    virtual QSize size() const = 0;
    virtual int scale() const = 0;
    // Shows `image` (device pixels, at the buffer scale) with its top-left at `at`, the rest
    // of the surface transparent. False when the compositor still holds every buffer: draw
    // again at the next frame.
    virtual bool draw(const QImage& image, QPoint at) = 0;
    // Asks for the keyboard, so that Escape reaches escapePressed (not while a drag runs:
    // the drag's source has it).
    virtual void takeKeyboard() = 0;
    // Whether a drop where the drag is now would be taken (as a copy).
    virtual void acceptDrop(bool accept) = 0;
    // Reads the drag's data of `mimeType` without waiting for it; `done` runs once, later.
    virtual void receive(const QString& mimeType, Received done) = 0;
    // After dropped: tells the drag's source whether the drop was taken.
    virtual void finishDrop(bool taken) = 0;

Q_SIGNALS:
    // The compositor, not the app, ended the overlay: the output went away, the compositor
    // closed the surface or the connection broke. The overlay is hidden.
    void closed();
    // The pointer with no drag.
    void pointerEntered(QPoint at);
    void pointerMoved(QPoint at);
    void pointerPressed(QPoint at);
    void escapePressed();
    // A drag came over the overlay, offering its data in `mimeTypes`.
    void dragEntered(QPoint at, const QStringList& mimeTypes);
    void dragMoved(QPoint at);
    // The drag left the overlay, or its source gave it up.
    void dragLeft();
    void dropped(QPoint at);
};

// The overlay on the compositor of $WAYLAND_DISPLAY, over a connection of its own (the app's
// windows may run on XWayland). It connects when first shown.
std::unique_ptr<LayerOverlay> makeLayerOverlay();
// The dial window, the same way. The desktop's part knows it by this app id and by the app's
// process.
std::unique_ptr<LayerOverlay> makeDialWindow();
inline constexpr char kDialWindowAppId[] = "org.kestrove.Kestrove.Dial";

// Reads `fd` (non-blocking, taken over and closed) until its writer closes it, without
// blocking the caller: `done` runs once, with what came, or none when more than `limit` bytes
// came or the writer took longer than `timeoutMs`. The reading stops if `context` goes first.
void readPipe(int fd, qsizetype limit, int timeoutMs, QObject* context, LayerOverlay::Received done);

} // namespace kestrove::platform
