#pragma once

#include "dial/DialGeometry.h"

#include <QColor>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace kestrove::dialDrawing {

// The shapes and blends the dial view's motion, sprites and painting share, in the units of the
// unscaled 460-point dial about its centre.

inline constexpr double pi = std::numbers::pi;
inline constexpr double labelRadius = (dialGeometry::innerRadius + 8 + dialGeometry::ringRadius) / 2; // 89

inline double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

QColor mix(const QColor& a, const QColor& b, double t);

QColor withAlpha(QColor colour, double alpha);

inline QPointF polar(double radius, double angle)
{
    return {radius * std::sin(angle), -radius * std::cos(angle)};
}

// A ring segment whose straight edges stay `gap` points from its neighbours' edges: the gap is
// turned into an angle at each radius, so the edges are parallel.
QPainterPath wedge(double angle, double width, double inner, double outer, double gap);

// The radius of an orbit dial's bubbles for `n` slices.
double orbitRadiusFor(int n);

// The stroke around `shape`, as a fillable shape.
QPainterPath outline(const QPainterPath& shape, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join);

} // namespace kestrove::dialDrawing
