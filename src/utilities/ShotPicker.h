#pragma once

#include "core/Action.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace kestrove {

// The full-screen overlay on which the user picks what a screenshot of an area or a window
// holds. It shows the screen frozen as it was grabbed: for an area the user drags a rectangle;
// for a window the window under the pointer is outlined and a click takes it. Esc, or a
// right click, cancels. `done` gets the chosen rectangle in the frozen picture's pixels, or
// none when cancelled; the overlay then closes itself.
class ShotPicker final : public QWidget {
public:
    ShotPicker(QImage frozen, ShotKind kind, std::vector<QRect> windows,
               std::function<void(std::optional<QRect>)> done);

    // Where the overlay covers the screen; the frozen picture is drawn scaled into it.
    void cover(const QRect& geometry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint toImage(const QPointF& point) const;
    QRectF toWidget(const QRect& rect) const;
    std::optional<QRect> windowAt(const QPoint& imagePoint) const;
    void finish(std::optional<QRect> chosen);

    QImage frozen_;
    ShotKind kind_;
    std::vector<QRect> windows_; // front first, in the picture's pixels
    std::function<void(std::optional<QRect>)> done_;
    std::optional<QPoint> anchor_;
    QRect selection_;
    std::optional<QRect> hovered_;
};

} // namespace kestrove
