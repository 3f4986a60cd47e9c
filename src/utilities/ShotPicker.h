#pragma once

#include "core/Action.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kestrove {

// A full-screen overlay that shows the screen frozen as it was grabbed, on which the user
// picks something. Esc, or a right click, cancels; the overlay then closes itself.
class FrozenScreen : public QWidget {
public:
    explicit FrozenScreen(QImage frozen);

    // Where the overlay covers the screen; the frozen picture is drawn scaled into it.
    void cover(const QRect& geometry);
    // Shows it over everything and takes the keyboard, so that Esc reaches it.
    void present();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    virtual void cancel() = 0;

    QPoint toImage(const QPointF& point) const;
    QRectF toWidget(const QRect& rect) const;
    // Lets go of the keyboard and closes.
    void leave();

    QImage frozen_;
};

// The overlay on which the user picks what a screenshot of an area or a window holds: for an
// area the user drags a rectangle; for a window the window under the pointer is outlined and a
// click takes it. `done` gets the chosen rectangle in the frozen picture's pixels, or none
// when cancelled.
class ShotPicker final : public FrozenScreen {
public:
    ShotPicker(QImage frozen, ShotKind kind, std::vector<QRect> windows,
               std::function<void(std::optional<QRect>)> done);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void cancel() override { finish(std::nullopt); }

private:
    std::optional<QRect> windowAt(const QPoint& imagePoint) const;
    void finish(std::optional<QRect> chosen);

    ShotKind kind_;
    std::vector<QRect> windows_; // front first, in the picture's pixels
    std::function<void(std::optional<QRect>)> done_;
    std::optional<QPoint> anchor_;
    QRect selection_;
    std::optional<QRect> hovered_;
};

// The overlay on which the user picks a colour of the screen: a loupe magnifies the pixels
// around the pointer, with the one under it framed and its "#RRGGBB" below; a click takes it.
// `done` gets the pixel's colour, or none when cancelled.
class ColourPicker final : public FrozenScreen {
public:
    ColourPicker(QImage frozen, std::function<void(std::optional<QColor>)> done);

    // How many pixels of the picture the loupe shows across (odd, so one sits in the middle).
    static constexpr int loupePixels = 11;
    static constexpr int loupeZoom = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void cancel() override { finish(std::nullopt); }

private:
    // The loupe's square on the overlay for the pointer at `at`: beside it, kept on screen.
    QRect loupeRect(const QPoint& at) const;
    void finish(std::optional<QColor> colour);

    std::function<void(std::optional<QColor>)> done_;
    std::optional<QPoint> pointer_; // on the overlay
};

} // namespace kestrove
