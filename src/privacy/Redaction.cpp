/*
 * Works on a converted copy of the picture, so the caller's image keeps its pixels. Box edges are
 * fractions of the picture's size and turn into pixels here, which lets one list of boxes fit a
 * small preview and the full picture alike.
 */
#include "privacy/Redaction.h"

#include "core/Texts.h"
#include "tools/ToolError.h"

#include <QPainter>

#include <cmath>

namespace kestrove {

QColor redactionFill()
{
    return QColor::fromRgbF(0.1f, 0.1f, 0.12f);
}

QImage redact(const QImage& picture, const QList<PrivateSpot>& spots)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        throw ToolError(localize("This file can't be read"));
    const int width = picture.width();
    const int height = picture.height();
    QImage canvas = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) throw ToolError(localize("This file can't be read"));
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const PrivateSpot& spot : spots) {
        if (!spot.hidden) continue;
        // Whole pixels that hold the box, cut at the picture's edges.
        const int left = int(std::floor(spot.rect.left() * width));
        const int top = int(std::floor(spot.rect.top() * height));
        const int right = int(std::ceil(spot.rect.right() * width));
        const int bottom = int(std::ceil(spot.rect.bottom() * height));
        // QRect counts its corner pixels as inside, hence the minus one. At width 100, edges 0.101
        // and 0.199 become 10 and 20, so pixels 10 to 19 are covered.
        const QRect box = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(0, 0, width, height);
        if (box.isEmpty()) continue;
        if (spot.kind == PrivateKind::face) {
            // From the uncovered picture, never from what earlier boxes drew.
            const QImage cells = picture.copy(box).scaled(6, 6, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // A mosaic that can't be made falls through to the flat fill, so the face is covered
            // either way.
            if (!cells.isNull()) {
                painter.drawImage(box, cells);
                continue;
            }
        }
        painter.fillRect(box, redactionFill());
    }
    painter.end();
    return canvas;
}

} // namespace kestrove
