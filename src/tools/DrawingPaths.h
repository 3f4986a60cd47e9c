#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>

namespace kestrove {

// One subpath per non-empty stroke, smoothed through the midpoints of its points, in the
// points' own coordinates; meant to be stroked. A one-point stroke becomes a dot (a line
// 0.1 long to the right) once drawn with round caps.
QPainterPath smoothPath(const QList<QList<QPointF>>& strokes);

// The glyph outlines of a line of text in the interface font, scaled into a box one unit high:
// its top (the ascent) at y = 0, the bottom of its descent at y = 1, x from 0 to `ratio`
// (typographic width over ascent plus descent). Characters the font lacks come from a fallback
// font; spaces add no outline. Safe to call from any thread.
struct TextOutline {
    QPainterPath path;
    double ratio = 0;
};
TextOutline textPath(const QString& text);

} // namespace kestrove
