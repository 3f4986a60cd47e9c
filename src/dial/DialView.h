#pragma once

#include "core/DialAppearance.h"
#include "core/Prefs.h"
#include "dial/DialModel.h"
#include "platform/images/Shadows.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPainterPath>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestrove {

// A number that moves to its target over a while, along an ease-out or a spring.
struct Tween {
    enum class Curve { easeOut, spring };
    double from = 0;
    double to = 0;
    qint64 start = 0;
    int duration = 0; // milliseconds
    Curve curve = Curve::easeOut;

    double at(qint64 now) const;
    bool settled(qint64 now) const { return now >= start + duration; }
    void retarget(double target, qint64 now, int durationMs, Curve shape);
    void jump(double value);
};

// The response of a spring (in seconds) and its damping fraction, as a curve over time.
double springProgress(double seconds, double response, double damping);

// Draws a DialModel in the style of the settings: the ring of slices with their symbols and
// names, the chips of the selected slice, the hub with its knob and centre text, an optional
// frosted backing, and the appear and disappear motion. Reads only the model, the settings and
// what its owner tells it of the desktop; never asks the desktop itself, so it draws the same
// into a window or an image. Sizes are those of the unscaled 460-point dial, scaled by the
// size setting at the end.
class DialView final : public QWidget {
    Q_OBJECT

public:
    // The steps in which a slice's rise and a chip's coming and lighting are drawn.
    static constexpr int tweenLevels = 8;

    // `preview` is on in the settings window, where the frosted backing blends inside the window.
    DialView(DialModel& model, bool preview, QWidget* parent = nullptr);

    void setPrefs(const Prefs& prefs);
    const Prefs& prefs() const { return prefs_; }

    // Whether the desktop is dark, for the settings' automatic mode: set by the owner when the
    // desktop's appearance changes.
    void setDesktopDark(bool dark);
    bool desktopDark() const { return desktopDark_; }

    // The desktop asks for little motion: every appearance is a plain fade.
    void setReduceMotion(bool on);
    bool reduceMotion() const { return reduceMotion_; }
    // The motion the dial appears with: the setting's, or a fade when the desktop asks for little motion.
    DialMotion appearMotion() const { return reduceMotion_ ? DialMotion::fade : prefs_.motion; }

    // Ends every running motion at once (for pictures of the dial).
    void settle();
    bool animating() const { return ticker_.isActive(); }

    // Draws the current frame; the painter's user space is this view's.
    void render(QPainter& painter);
    // Draws the frame the dial comes to rest at, shown, without disturbing running motion.
    void renderSettled(QPainter& painter);

    QSize sizeHint() const override;

    // The text of the hub: the dial's caption with nothing selected, the option's title for a
    // chip with a symbol, else the slice's title.
    static QString centreText(const DialModel& model);
    // The shape the frosted backing fills, in the 460-point square.
    static QPainterPath dialMask(int count, const Prefs& prefs);

    // The palette the view draws with now.
    DialPalette palette() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct SliceShapes {
        QPainterPath rest, lit;
        QPainterPath restOutline, litOutline; // the strokes around them, as fillable shapes
        platform::Shadow restShadow, litShadow;
    };
    // A part of the dial drawn once at rest into a pixmap at the device's pixel ratio, blitted at
    // `origin` (in the 460-point dial's units, about its centre) on every frame it is still at rest.
    struct Sprite {
        QPixmap pixmap;
        QPointF origin;
    };
    struct ChipGroup {
        int slice = -1;
        Tween amount;
        QList<Tween> lit;
    };

    void dialChanged();
    void selectionChanged();
    void visibleChanged();
    void tick();
    void startTicking();
    qint64 now() const { return clock_.elapsed(); }

    const SliceShapes& sliceShapes(int index);
    const platform::Shadow& circleShadow(qreal radius, qreal blur);
    void invalidateCaches();
    qreal renderScale() const;

    void drawSlices(QPainter& painter, const DialPalette& p, qint64 t);
    // One slice raised by `h` (0 at rest, 1 selected).
    void drawSlice(QPainter& painter, const DialPalette& p, int index, double h);
    void drawHubBase(QPainter& painter, const DialPalette& p);
    // Draws `part` into a sprite that covers `bounds`.
    Sprite makeSprite(const QRectF& bounds, const std::function<void(QPainter&)>& part) const;
    // Slice `index` raised by `level` / tweenLevels: every frame of its motion is a blit of a
    // picture drawn at its own size, never a scaled one (a scaled, smoothed blit is drawn span
    // by span, and Qt hands the spans of a large one to its thread pool).
    const Sprite& sliceSprite(int index, int level, const DialPalette& p);
    const Sprite& hubSprite(const DialPalette& p);
    // Chip `option` of `slice`, come as far as `amount` / tweenLevels and lit by `lit` /
    // tweenLevels, at its size for those, about its own centre.
    const Sprite& chipSprite(int slice, int option, int amount, int lit, const DialPalette& p);
    void drawChip(QPainter& painter, const DialPalette& p, const DialOption& option, double lit);
    void dropSpritesUnless(const DialPalette& p);
    // The pictures that show the dial's slices and chips; the shapes, their shadows and the hub
    // stay, as they depend only on the number of slices, the style and the scale.
    void dropContentSprites();
    void drawChips(QPainter& painter, const DialPalette& p, qint64 t);
    void drawHub(QPainter& painter, const DialPalette& p);
    void drawGroup(QPainter& painter, const DialPalette& p, qint64 t);

    DialModel& model_;
    bool preview_;
    Prefs prefs_;
    bool reduceMotion_ = false;
    bool desktopDark_ = false;
    QElapsedTimer clock_;
    QTimer ticker_;
    Tween appear_;
    QList<Tween> lift_; // per slice: 0 at rest, 1 selected
    QList<ChipGroup> chips_;

    // What stays the same from frame to frame.
    // By the number of slices and the slice's index: kept from dial to dial (a file dial comes
    // after an empty panel every time), dropped when the style or the scale changes.
    QHash<quint64, SliceShapes> shapes_;
    QHash<quint64, platform::Shadow> circleShadows_;
    qreal cachedScale_ = 0;
    qreal targetRatio_ = 1;
    QImage layer_;
    // Once per open, and again only when the palette, the settings or the scale change; the
    // steps of a slice's or a chip's motion when it first makes them.
    QHash<int, Sprite> sliceSprites_;
    QHash<quint64, Sprite> chipSprites_;
    std::optional<Sprite> hubSprite_;
    std::optional<DialPalette> spritePalette_;
};

} // namespace kestrove
