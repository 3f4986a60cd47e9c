/*
 * Builds painter paths for drawing: hand-made strokes smoothed into curves, and a line of text as
 * outlines one unit high that can be scaled to any size.
 */
#include "tools/DrawingPaths.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTransform>

namespace kestrove {

QPainterPath smoothPath(const QList<QList<QPointF>>& strokes)
{
    QPainterPath path;
    for (const QList<QPointF>& stroke : strokes) {
        if (stroke.isEmpty()) continue;
        path.moveTo(stroke.first());
        if (stroke.size() == 1) {
            path.lineTo(stroke.first() + QPointF(0.1, 0));
        } else {
            // Each inner point steers a curve that ends halfway to the next point, so neighbouring
            // curves meet without a corner. With two points the loop is skipped and a straight
            // line remains.
            for (qsizetype i = 1; i + 1 < stroke.size(); ++i) path.quadTo(stroke[i], (stroke[i] + stroke[i + 1]) / 2);
            path.lineTo(stroke.last());
        }
    }
    return path;
}

TextOutline textPath(const QString& text)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(100);
    const QFontMetricsF metrics(font);
    const double height = metrics.ascent() + metrics.descent();
    if (text.isEmpty() || height <= 0) return {};
    QPainterPath glyphs;
    glyphs.addText(QPointF(0, metrics.ascent()), font, text);
    return {QTransform::fromScale(1 / height, 1 / height).map(glyphs), metrics.horizontalAdvance(text) / height};
}

} // namespace kestrove
