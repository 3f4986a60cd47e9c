/*
 * Builds and caches what the dial is painted from: pixmaps of slices, chips and the hub, and
 * beneath them slice paths and blurred shadows. A sprite getter looks up its key and, on a miss,
 * has makeSprite run a drawing callback on a transparent pixmap; sliceSprite takes its bounds from
 * sliceShapes. Shapes and circle shadows check the render scale themselves, but the sprite getters
 * trust neither scale nor palette to their keys, so dropSpritesUnless has to run with the current
 * palette before sprites are fetched. The getters return references into the caches, which end
 * when a cache is cleared.
 */
#include "dial/DialView.h"

#include "dial/DialDrawing.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace kestrove {

using namespace dialGeometry;
using namespace dialDrawing;

// Device pixels per dial point: a target ratio of 2 with a size preference of 1.25 gives 2.5.
// Cached pixmaps and shadows are made for one value of it.
qreal DialView::renderScale() const
{
    return targetRatio_ * prefs_.size;
}

// Empties all caches and records the scale they will be refilled for. Shape keys hold the slice
// count and index but not the style, so a change of prefs_.style needs this call too.
void DialView::invalidateCaches()
{
    shapes_.clear();
    circleShadows_.clear();
    dropContentSprites();
    hubSprite_.reset();
    cachedScale_ = renderScale();
}

// Slice and chip sprites are keyed by position, not by what they show, so new slices or options
// behind the same indexes need this call. Shapes, shadows and the hub stay.
void DialView::dropContentSprites()
{
    sliceSprites_.clear();
    chipSprites_.clear();
}

// The scale is compared first because a new scale makes the shapes and shadows stale as well. A
// new palette alone costs just the sprites; the shadows are made in black and the paths carry no
// colour.
void DialView::dropSpritesUnless(const DialPalette& p)
{
    if (cachedScale_ != renderScale()) invalidateCaches();
    if (spritePalette_ == p) return;
    dropContentSprites();
    hubSprite_.reset();
    spritePalette_ = p;
}

DialView::Sprite DialView::makeSprite(const QRectF& bounds, const std::function<void(QPainter&)>& part) const
{
    // The sprite's corner sits on a device pixel, so a blit lands exactly where drawing would.
    const qreal scale = renderScale();
    // Rounds down to whole device pixels: at scale 2 a left edge of -10.3 becomes floor(-20.6) / 2
    // = -10.5.
    const QPointF corner(std::floor(bounds.left() * scale) / scale, std::floor(bounds.top() * scale) / scale);
    // Measured from the snapped corner, so the part lost to rounding down is covered. With that
    // corner and a right edge of 10.2 the width is ceil(41.4) + 1 = 43 pixels.
    const QSize device(int(std::ceil((bounds.right() - corner.x()) * scale)) + 1,
                       int(std::ceil((bounds.bottom() - corner.y()) * scale)) + 1);
    QPixmap pixmap(device);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the result.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.translate(-corner);
        part(painter);
    }
    return Sprite{pixmap, corner};
}

const DialView::Sprite& DialView::sliceSprite(int index, int level, const DialPalette& p)
{
    // Levels run from 0 to tweenLevels inclusive, hence the + 1: without it, the top level of one
    // slice would share a key with level 0 of the next.
    const int key = index * (tweenLevels + 1) + level;
    auto found = sliceSprites_.find(key);
    if (found != sliceSprites_.end()) return *found;
    const double h = double(level) / tweenLevels;
    const int n = int(model_.dial().slices.size());
    const SliceShapes& shapes = sliceShapes(index);
    // The lit shape is the largest a slice takes on its way.
    const QPainterPath& shape = h > 0 ? shapes.lit : shapes.rest;
    // With no slices, max keeps the division defined. Bloom scales its paths by 0.93 at rest and
    // 1.16 when lit, so the label moves by the same factors.
    QPointF label = polar(labelRadius, index * 2 * pi / std::max(n, 1));
    if (prefs_.style == DialStyle::bloom) label *= lerp(0.93, 1.16, h);
    // The shape with its shadow (9 points of blur, 4 down) and the label, which can be wider
    // than an orbit's bubble.
    QRectF bounds = shape.boundingRect().adjusted(-12, -12, 12, 16);
    bounds |= QRectF(label - QPointF(45, 28), QSizeF(90, 56));
    return *sliceSprites_.insert(key, makeSprite(bounds, [&](QPainter& painter) { drawSlice(painter, p, index, h); }));
}

const DialView::Sprite& DialView::hubSprite(const DialPalette& p)
{
    // One sprite without a key: it keeps the palette it was first drawn with until it is reset.
    if (!hubSprite_) {
        const double reach = innerRadius + 12;
        hubSprite_ = makeSprite(QRectF(-reach, -reach, 2 * reach, 2 * reach + 4),
                                [&](QPainter& painter) { drawHubBase(painter, p); });
    }
    return *hubSprite_;
}

const DialView::SliceShapes& DialView::sliceShapes(int index)
{
    if (cachedScale_ != renderScale()) invalidateCaches();
    const int n = int(model_.dial().slices.size());
    // The count fills the high 32 bits and the index the low ones, so slice 3 of 8 and slice 3 of
    // 6 are kept side by side.
    const quint64 key = (quint64(n) << 32) | quint32(index);
    auto found = shapes_.find(key);
    if (found != shapes_.end()) return *found;

    const double step = 2 * pi / std::max(n, 1);
    const double theta = index * step;
    SliceShapes shapes;
    switch (prefs_.style) {
    case DialStyle::classic:
        shapes.rest = wedge(theta, step, 56, 122, 5);
        shapes.lit = wedge(theta, step, 56, 127, 5);
        break;
    case DialStyle::bloom:
        shapes.rest = QTransform::fromScale(0.93, 0.93).map(wedge(theta, step, 56, 122, 5));
        shapes.lit = QTransform::fromScale(1.16, 1.16).map(wedge(theta, step, 56, 122, 5));
        break;
    case DialStyle::line: shapes.rest = shapes.lit = wedge(theta, step, 56, 122, 5); break;
    case DialStyle::tiles: {
        // Filled and stroked 11 points wide in one colour: a tile with rounded corners.
        const QPainterPath core = wedge(theta, step, 62, 118, 17);
        QPainterPathStroker stroker;
        stroker.setWidth(11);
        stroker.setJoinStyle(Qt::RoundJoin);
        shapes.rest = shapes.lit = core.united(stroker.createStroke(core)).simplified();
        break;
    }
    case DialStyle::orbit: {
        const double r = orbitRadiusFor(n);
        const QPointF c = polar(labelRadius, theta);
        shapes.rest.addEllipse(c, r, r);
        shapes.lit.addEllipse(c, r * 1.14, r * 1.14);
        break;
    }
    }
    // Tiles and orbit leave both outlines empty. Line has one shape for both states and so needs
    // one outline.
    if (prefs_.style == DialStyle::line) {
        shapes.restOutline = outline(shapes.rest, 1.8, Qt::RoundCap, Qt::RoundJoin);
        shapes.litOutline = shapes.restOutline;
    } else if (prefs_.style == DialStyle::classic || prefs_.style == DialStyle::bloom) {
        shapes.restOutline = outline(shapes.rest, 1, Qt::FlatCap, Qt::MiterJoin);
        shapes.litOutline = outline(shapes.lit, 1, Qt::FlatCap, Qt::MiterJoin);
    }
    shapes.restShadow = platform::makeShadow(shapes.rest, 9, Qt::black, renderScale());
    shapes.litShadow =
        shapes.lit == shapes.rest ? shapes.restShadow : platform::makeShadow(shapes.lit, 9, Qt::black, renderScale());
    return *shapes_.insert(key, shapes);
}

const platform::Shadow& DialView::circleShadow(qreal radius, qreal blur)
{
    if (cachedScale_ != renderScale()) invalidateCaches();
    // Radius and blur are rounded to hundredths: 28.5 and 7 give 2850 and 700. The circle is
    // centred on the origin, so the caller places the shadow.
    const quint64 key = (quint64(std::lround(radius * 100)) << 32) | quint64(std::lround(blur * 100));
    auto found = circleShadows_.find(key);
    if (found == circleShadows_.end()) {
        QPainterPath circle;
        circle.addEllipse(QPointF(0, 0), radius, radius);
        found = circleShadows_.insert(key, platform::makeShadow(circle, blur, Qt::black, renderScale()));
    }
    return *found;
}

const DialView::Sprite& DialView::chipSprite(int slice, int option, int amount, int lit, const DialPalette& p)
{
    // Packs the four numbers by multiplying, so option has to stay below 64 and amount and lit
    // below 16, or two chips would share a key. Slice 2, option 3, amount 5, lit 0 gives ((131 *
    // 16) + 5) * 16 = 33616.
    const quint64 key = ((quint64(slice) * 64 + quint64(option)) * 16 + quint64(amount)) * 16 + quint64(lit);
    auto found = chipSprites_.find(key);
    if (found != chipSprites_.end()) return *found;
    // Chips come from 0.6 of their size; the lit one is 1.08 times as large.
    const double shown = double(lit) / tweenLevels;
    // Half way in and fully lit gives 0.8 * 1.08 = 0.864. The bounds and the painter use this same
    // factor, so the chip keeps its margin at any size.
    const double scale = lerp(0.6, 1, double(amount) / tweenLevels) * lerp(1, 1.08, shown);
    // The chip with its shadow: 7 points of blur, 3 down.
    const double reach = (chipSize / 2 + 10) * scale;
    const DialOption& chip = model_.dial().slices[slice].options[option];
    return *chipSprites_.insert(
        key, makeSprite(QRectF(-reach, -reach, 2 * reach, 2 * reach + 4 * scale), [&](QPainter& painter) {
            painter.scale(scale, scale);
            drawChip(painter, p, chip, shown);
        }));
}

} // namespace kestrove
