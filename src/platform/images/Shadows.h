#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

class QPainter;

namespace kestrove::platform {

// A soft drop shadow of a shape, as the desktop's own panels cast them: the shape filled with
// `colour` and blurred by `radius` points (a Gaussian of half that spread). The image lies at
// `origin` in the shape's coordinates; draw it there, moved by the shadow's offset. Blurring is
// slow next to drawing, so callers keep the result for as long as the shape stays the same.
struct Shadow {
    QImage image;   // device pixels, with the device pixel ratio set
    QPointF origin; // top-left corner in the shape's coordinates
    void draw(QPainter& painter, QPointF offset) const;
};

Shadow makeShadow(const QPainterPath& shape, qreal radius, const QColor& colour, qreal devicePixelRatio);

} // namespace kestrove::platform
