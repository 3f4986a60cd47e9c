/*
 * Supplies colours and paths for drawing a dial: it blends colours, shapes ring segments and turns
 * lines into outlines that can be filled. The functions keep no state, so they can be called in
 * any order.
 */
#include "dial/DialDrawing.h"

#include <QPainterPathStroker>

#include <algorithm>

namespace kestrove::dialDrawing {

QColor mix(const QColor& a, const QColor& b, double t)
{
    if (t <= 0) return a;
    if (t >= 1) return b;
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF(), t)), float(lerp(a.greenF(), b.greenF(), t)),
                            float(lerp(a.blueF(), b.blueF(), t)), float(lerp(a.alphaF(), b.alphaF(), t)));
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QPainterPath wedge(double angle, double width, double inner, double outer, double gap)
{
    const double a = angle - pi / 2; // the painter's angles start at the right
    // The gap is a length, so its angle grows towards the centre: a gap of 2 takes 0.01 radians
    // off each side at radius 100 and 0.02 at radius 50. Both radii must be above zero.
    const double ho = width / 2 - gap / (2 * outer);
    const double hi = width / 2 - gap / (2 * inner);
    const auto degrees = [](double radians) { return radians * 180 / pi; };
    const QRectF outerBox(-outer, -outer, 2 * outer, 2 * outer);
    const QRectF innerBox(-inner, -inner, 2 * inner, 2 * inner);
    QPainterPath path;
    // Qt counts degrees anticlockwise on screen; the dial's angles run clockwise.
    path.arcMoveTo(outerBox, -degrees(a - ho));
    path.arcTo(outerBox, -degrees(a - ho), -degrees(2 * ho));
    path.arcTo(innerBox, -degrees(a + hi), degrees(2 * hi));
    path.closeSubpath();
    return path;
}

double orbitRadiusFor(int n)
{
    // For n = 1 the sine of pi would leave a radius of about -3, so counts below 3 are treated as
    // 3.
    return std::min(labelRadius * std::sin(pi / std::max(n, 3)) - 3, 31.0);
}

QPainterPath outline(const QPainterPath& shape, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    return stroker.createStroke(shape);
}

} // namespace kestrove::dialDrawing
