/*
 * Paints a frame of the dial from the model, the settings and the tweens sampled at one moment.
 * render applies the size and the appearance's scaling and turning, then drawGroup lays down the
 * slices, the chips and the hub, in coordinates about the dial's centre. Slices and chips are
 * blitted as sprites made for stepped stages of their motion, the hub's base as a single one,
 * while the knob and the centre text are painted afresh. At full opacity the group goes straight
 * to the painter; a fading dial passes through layer_ first.
 */
#include "dial/DialView.h"

#include "dial/DialDrawing.h"
#include "platform/desktop/Icons.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace kestrove {

using namespace dialGeometry;
using namespace dialDrawing;

namespace {

QFont uiFont(double pixelSize, QFont::Weight weight)
{
    QFont font;
    // Font sizes here are whole pixels of at least 1: 8.5 rounds to 9, and 8.5 × 0.95 to 8, so not
    // every step of a shrinking text changes its font.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

// A text fitted to a width: the font shrunk as far as `minScale` allows, then wrapped to at
// most `maxLines`, the last line cut with an ellipsis when it still does not fit.
struct FittedText {
    QFont font;
    QStringList lines;
    double lineHeight = 0;
};

FittedText layOutText(const QString& text, double pixelSize, QFont::Weight weight, double width, double minScale,
                      int maxLines)
{
    FittedText fitted;
    const auto wrap = [&](const QFont& font) {
        QStringList lines;
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        option.setAlignment(Qt::AlignHCenter);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // A wrapped line can keep its trailing space, which would count towards the width and
            // shift the centring.
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return lines;
    };
    for (double scale = 1.0;; scale -= 0.05) {
        // Repeated subtraction of 0.05 can slip just under minScale, and the clamp keeps the size
        // at the limit. For 12 pixels and 0.75 the sizes tried are 12, 11.4, 10.8, 10.2, 9.6 and
        // 9.
        const double size = pixelSize * std::max(scale, minScale);
        const QFont font = uiFont(size, weight);
        const QFontMetricsF metrics(font);
        const QStringList lines = maxLines == 1 ? QStringList{text} : wrap(font);
        // Word wrap doesn't break a word, so a line can still be wider than width and has to be
        // measured.
        const bool fits = lines.size() <= maxLines && std::all_of(lines.begin(), lines.end(), [&](const QString& l) {
                              return metrics.horizontalAdvance(l) <= width;
                          });
        if (fits || scale <= minScale) {
            fitted.font = font;
            fitted.lineHeight = metrics.height();
            fitted.lines = lines.mid(0, maxLines);
            if (!fitted.lines.isEmpty() && (!fits || lines.size() > maxLines)) {
                // With lines dropped, the ellipsis is added by hand: the last kept line may fit by
                // itself, and elidedText would then leave no sign of the cut.
                QString last = lines.size() > maxLines ? fitted.lines.back() + QChar(0x2026) : fitted.lines.back();
                fitted.lines.back() = metrics.elidedText(last, Qt::ElideRight, width);
            }
            return fitted;
        }
    }
}

// Fitting measures and wraps; the same few texts are drawn every frame, so keep the answers.
FittedText fitText(const QString& text, double pixelSize, QFont::Weight weight, double width, double minScale,
                   int maxLines)
{
    static QHash<QString, FittedText> cache;
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6")
                            .arg(text)
                            .arg(pixelSize)
                            .arg(int(weight))
                            .arg(width)
                            .arg(minScale)
                            .arg(maxLines);
    auto found = cache.constFind(key);
    if (found != cache.constEnd()) return *found;
    if (cache.size() > 512) cache.clear();
    return *cache.insert(key, layOutText(text, pixelSize, weight, width, minScale, maxLines));
}

void drawFitted(QPainter& painter, const FittedText& text, QPointF centre, const QColor& colour)
{
    painter.setFont(text.font);
    painter.setPen(colour);
    // Two lines of height 14 about y = 0 start at −14. The 400-point boxes only centre the text,
    // which was fitted beforehand.
    double y = centre.y() - text.lines.size() * text.lineHeight / 2;
    for (const QString& line : text.lines) {
        painter.drawText(QRectF(centre.x() - 200, y, 400, text.lineHeight), Qt::AlignCenter, line);
        y += text.lineHeight;
    }
}

// A symbol in two colours, one fading into the other.
void drawSymbolMix(QPainter& painter, const QString& symbol, QPointF centre, double pixelSize, const QColor& rest,
                   const QColor& lit, double t, qreal scale)
{
    const QRectF box(centre.x() - pixelSize / 2, centre.y() - pixelSize / 2, pixelSize, pixelSize);
    const double opacity = painter.opacity();
    // The rest colour stays at full strength beneath while the lit one fades in over it, so the
    // symbol doesn't turn faint halfway. An empty source rectangle means the whole pixmap.
    if (t < 1) {
        painter.drawPixmap(box, platform::symbolPixmap(symbol, pixelSize, rest, scale), QRectF());
    }
    if (t > 0) {
        painter.setOpacity(opacity * t);
        painter.drawPixmap(box, platform::symbolPixmap(symbol, pixelSize, lit, scale), QRectF());
        painter.setOpacity(opacity);
    }
}

} // namespace

void DialView::drawSlices(QPainter& painter, const DialPalette& p, qint64 t)
{
    const int n = int(model_.dial().slices.size());
    if (n == 0) return;
    const auto& selection = model_.selection();
    // The selected slice is drawn last, above its neighbours.
    QList<int> order;
    for (int i = 0; i < n; ++i)
        if (!(selection && selection->slice == i)) order.append(i);
    if (selection && selection->slice >= 0 && selection->slice < n) order.append(selection->slice);

    for (const int i : order) {
        // On its way between rest and lit the slice is shown at the nearest of its steps, each
        // drawn once as it is first needed (bloom grows about the dial's centre, orbit about
        // the bubble's, classic outwards; the colours mix).
        const double h = i < lift_.size() ? lift_[i].at(t) : 0;
        // A lift of 0.4 gives 3.2 and is drawn at level 3, that is at 0.375.
        const int level = int(std::lround(std::clamp(h, 0.0, 1.0) * tweenLevels));
        const Sprite& sprite = sliceSprite(i, level, p);
        painter.drawPixmap(sprite.origin, sprite.pixmap);
    }
}

void DialView::drawSlice(QPainter& painter, const DialPalette& p, int i, double h)
{
    const QList<DialSlice>& slices = model_.dial().slices;
    const int n = int(slices.size());
    const double step = 2 * pi / n;
    const bool solid = p.opacity > 0.9;
    const double shadowAlpha = solid ? 0.3 : 0.14;
    // Every opacity set below is a multiple of this one, so the caller's fading carries through.
    const double baseOpacity = painter.opacity();
    const double iconSize = (prefs_.namesOnDial ? 15.5 : 18) * platform::iconScale;
    const double nameWidth = std::min(186 * std::sin(step / 2) - 8, 62.0);
    const double theta = i * step;
    const SliceShapes& shapes = sliceShapes(i);
    painter.save();

    // Bloom grows the selected slice about the dial's centre, orbit about the bubble's.
    double contentScale = 1;
    QPointF labelPoint = polar(labelRadius, theta);
    if (prefs_.style == DialStyle::bloom) {
        // The label travels outwards with the growing wedge, from 89 × 0.93 ≈ 83 to 89 × 1.16 ≈
        // 103.
        contentScale = lerp(0.93, 1.16, h);
        labelPoint *= contentScale;
    } else if (prefs_.style == DialStyle::orbit) {
        contentScale = lerp(1, 1.14, h);
    }

    // The shadow: the two cached rest states, faded into each other while the slice moves.
    // A faint fill casts a faint shadow.
    const double restCover = prefs_.style == DialStyle::line ? 0.35 * p.opacity : p.opacity;
    painter.setOpacity(baseOpacity * shadowAlpha * restCover * (1 - h));
    shapes.restShadow.draw(painter, QPointF(0, 4));
    if (h > 0) {
        painter.setOpacity(baseOpacity * shadowAlpha * h);
        shapes.litShadow.draw(painter, QPointF(0, 4));
    }
    painter.setOpacity(baseOpacity);

    QPainterPath shape;
    QPainterPath rim; // the outline, when a rest state's cached one fits
    // Levels 0 and tweenLevels come as exactly 0 and 1 and use the cached paths. Between them
    // classic, bloom and orbit build a shape for the step, and a rim left empty makes drawRim
    // stroke that shape.
    if (h <= 0) {
        shape = shapes.rest;
        rim = shapes.restOutline;
    } else if (h >= 1) {
        shape = shapes.lit;
        rim = shapes.litOutline;
    } else if (prefs_.style == DialStyle::line) {
        shape = shapes.rest;
        rim = shapes.restOutline;
    } else if (prefs_.style == DialStyle::classic)
        shape = wedge(theta, step, 56, lerp(122, 127, h), 5);
    else if (prefs_.style == DialStyle::bloom)
        shape = QTransform::fromScale(contentScale, contentScale).map(wedge(theta, step, 56, 122, 5));
    else if (prefs_.style == DialStyle::orbit) {
        const double r = orbitRadiusFor(n) * contentScale;
        shape.addEllipse(polar(labelRadius, theta), r, r);
    } else
        shape = shapes.rest;
    const auto drawRim = [&](const QColor& colour, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
        // width, cap and join matter only for a rim made here; a cached one is filled as it is.
        if (rim.isEmpty()) rim = outline(shape, width, cap, join);
        painter.fillPath(rim, colour);
    };

    const QColor restFill = withAlpha(p.background, p.opacity);
    switch (prefs_.style) {
    case DialStyle::classic:
    case DialStyle::bloom:
        painter.fillPath(shape, mix(restFill, p.accent, h));
        drawRim(mix(p.line, QColor::fromRgbF(1, 1, 1, 0.25f), h), 1, Qt::FlatCap, Qt::MiterJoin);
        break;
    case DialStyle::line:
        painter.fillPath(shape, mix(withAlpha(p.background, 0.35 * p.opacity), p.accent, h));
        drawRim(mix(withAlpha(p.text, 0.85), p.accent, h), 1.8, Qt::RoundCap, Qt::RoundJoin);
        break;
    case DialStyle::tiles: painter.fillPath(shape, mix(restFill, p.accent, h)); break;
    case DialStyle::orbit: {
        painter.fillPath(shape, mix(restFill, p.accent, h));
        // Half a point inwards keeps the one-point line within the bubble's edge.
        const QRectF box = shape.boundingRect().adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(p.line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box);
        break;
    }
    }

    // The symbol, and the name under it when names are shown.
    const QColor restText = p.text;
    const QColor litText = p.onAccent;
    FittedText name;
    // Layout counts the glyph without iconScale, while the pixmap is drawn with it. For a
    // 15.5-point glyph and a name line of 11 the column is 28.5: top is −14.25, the symbol's
    // centre −6.5 and the name's 8.75.
    double columnHeight = iconSize / platform::iconScale;
    if (prefs_.namesOnDial) {
        name = fitText(slices[i].title, 8.5, QFont::DemiBold, nameWidth, 0.75, 1);
        columnHeight += 2 + name.lineHeight;
    }
    // Moved first and scaled second, so the symbol and name grow about their own centre and are
    // not pushed outwards again.
    painter.translate(labelPoint);
    painter.scale(contentScale, contentScale);
    const double top = -columnHeight / 2;
    const double glyphBox = iconSize / platform::iconScale;
    // The symbol is asked for with contentScale in its scale, since the painter resizes it by that
    // much; a lit one would otherwise be drawn from too few pixels.
    drawSymbolMix(painter, slices[i].symbol, QPointF(0, top + glyphBox / 2), iconSize, restText, litText, h,
                  renderScale() * contentScale);
    if (prefs_.namesOnDial)
        drawFitted(painter, name, QPointF(0, top + glyphBox + 2 + name.lineHeight / 2), mix(restText, litText, h));
    painter.restore();
}

void DialView::drawChips(QPainter& painter, const DialPalette& p, qint64 t)
{
    const QList<DialSlice>& slices = model_.dial().slices;
    const int n = int(slices.size());
    const double baseOpacity = painter.opacity();
    for (const ChipGroup& group : chips_) {
        if (group.slice < 0 || group.slice >= n) continue;
        const double amount = group.amount.at(t);
        if (amount <= 0) continue;
        const int k = int(slices[group.slice].options.size());
        // The rounded amount picks the picture and the exact one sets its opacity, so the fading
        // stays smooth while the size moves in steps.
        const int coming = int(std::lround(std::clamp(amount, 0.0, 1.0) * tweenLevels));
        const qreal grid = renderScale();
        for (int j = 0; j < k; ++j) {
            const double lit = j < group.lit.size() ? group.lit[j].at(t) : 0;
            const int litLevel = int(std::lround(std::clamp(lit, 0.0, 1.0) * tweenLevels));
            const Sprite& sprite = chipSprite(group.slice, j, coming, litLevel, p);
            // On a device pixel, so that the blit is a copy rather than a resampling.
            const QPointF at = polar(orbitRadius, optionAngle(j, k, group.slice, n)) + sprite.origin;
            // With a grid of 2 pixels per point, 10.3 becomes 20.6, rounds to 21 and lands at
            // 10.5.
            const QPointF snapped(std::round(at.x() * grid) / grid, std::round(at.y() * grid) / grid);
            painter.setOpacity(baseOpacity * amount);
            painter.drawPixmap(snapped, sprite.pixmap);
        }
    }
    painter.setOpacity(baseOpacity);
}

// Drawn about (0, 0); drawChips puts the finished picture at its place on the orbit.
void DialView::drawChip(QPainter& painter, const DialPalette& p, const DialOption& option, double lit)
{
    const double baseOpacity = painter.opacity();
    painter.setOpacity(baseOpacity * 0.3);
    circleShadow(chipSize / 2, 7).draw(painter, QPointF(0, 3));
    painter.setOpacity(baseOpacity);
    const double r = chipSize / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(withAlpha(p.background, 0.97), p.accent, lit));
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.setPen(QPen(p.line, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), r - 0.5, r - 0.5);
    const QColor colour = mix(p.text, p.onAccent, lit);
    if (option.symbol) {
        drawSymbolMix(painter, *option.symbol, QPointF(0, 0), 15.5 * platform::iconScale, p.text, p.onAccent, lit,
                      renderScale() * 1.08);
    } else {
        const FittedText title = fitText(option.title, 12, QFont::DemiBold, chipSize - 8, 0.7, 1);
        drawFitted(painter, title, QPointF(0, 0), colour);
    }
}

void DialView::drawHub(QPainter& painter, const DialPalette& p)
{
    // The hub's body comes from a picture, as it looks the same wherever the pointer is; the knob
    // and text below depend on the model and are drawn every frame.
    const Sprite& base = hubSprite(p);
    painter.drawPixmap(base.origin, base.pixmap);

    // The knob: a small capsule near the rim, turned to where the pointer is.
    painter.save();
    // rotate takes degrees and turns clockwise with y downwards, like knobAngle; whole turns in
    // the angle make no difference.
    painter.rotate(model_.knobAngle() * 180 / pi);
    painter.setPen(Qt::NoPen);
    painter.setBrush(model_.selection() ? p.accent : withAlpha(p.text, 0.25));
    // Pointing up before the turn: y runs from −43.5 to −34.5, centred 39 points out and within
    // the hub's radius of 48.
    painter.drawRoundedRect(QRectF(-2, -(innerRadius - 9) - 4.5, 4, 9), 2, 2);
    painter.restore();

    if (prefs_.nameInCentre) {
        const FittedText text = fitText(centreText(model_), 12, QFont::DemiBold, 2 * innerRadius - 28, 0.75, 2);
        drawFitted(painter, text, QPointF(0, 0), p.text);
    }
}

void DialView::drawHubBase(QPainter& painter, const DialPalette& p)
{
    const bool solid = p.opacity > 0.9;
    const double baseOpacity = painter.opacity();
    painter.setOpacity(baseOpacity * (solid ? 0.35 : 0.12));
    circleShadow(innerRadius, 8).draw(painter, QPointF(0, 3));
    painter.setOpacity(baseOpacity);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(p.raised, p.opacity));
    painter.drawEllipse(QPointF(0, 0), innerRadius, innerRadius);
    const bool lineStyle = prefs_.style == DialStyle::line;
    const double border = lineStyle ? 1.8 : 1;
    painter.setPen(QPen(lineStyle ? withAlpha(p.text, 0.85) : p.line, border));
    painter.setBrush(Qt::NoBrush);
    // Half the border inwards, so its outer edge lies on the hub's radius: 48 − 0.9 = 47.1 for the
    // line style.
    painter.drawEllipse(QPointF(0, 0), innerRadius - border / 2, innerRadius - border / 2);
}

void DialView::drawGroup(QPainter& painter, const DialPalette& p, qint64 t)
{
    // Comes first, since the drawing below takes its sprites from caches that must match p.
    dropSpritesUnless(p);
    // Later parts cover earlier ones: the chips lie over the slices and the hub over both.
    drawSlices(painter, p, t);
    drawChips(painter, p, t);
    drawHub(painter, p);
}

void DialView::render(QPainter& painter)
{
    // Drawn at the pixel ratio of what it is drawn into: the screen's, or a picture's.
    targetRatio_ = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    const qint64 t = now();
    const DialPalette p = palette();
    const double v = appear_.at(t);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pictures of the parts are drawn at the device's pixels, so a settled frame copies
    // them 1:1; smoothing would send every copy down Qt's resampling path (and its spans to
    // Qt's thread pool) for nothing. Only the appearance's scaling and turning smooth them.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.save();
    painter.scale(prefs_.size, prefs_.size);

    if (p.frosted) {
        // The blur itself comes from the compositor (the panel asks for it); here the backing's
        // tint, which also stands in for the blur where there is none.
        painter.setOpacity(std::clamp(v, 0.0, 1.0));
        painter.fillPath(dialMask(int(model_.dial().slices.size()), prefs_),
                         p.light ? QColor(255, 255, 255, 90) : QColor(18, 18, 24, 110));
        painter.setOpacity(1);
    }

    const DialMotion motion = appearMotion();
    double hiddenScale = 1, hiddenTurn = 0;
    if (motion == DialMotion::pop)
        hiddenScale = 0.8;
    else if (motion == DialMotion::turn) {
        hiddenScale = 0.9;
        hiddenTurn = -50;
    }
    // The spring takes v a little past 1. Opacity has to be cut off there, but transform uses v
    // itself, so a pop swells to about 0.8 + 0.2 × 1.02 = 1.004 and comes back.
    const double opacity = std::clamp(v, 0.0, 1.0);
    if (opacity <= 0) {
        painter.restore();
        return;
    }
    const auto transform = [&](QPainter& target) {
        // The origin goes to the centre first, so the scaling and turning happen about it. For
        // turn at v = 0.5 the scale is 0.95 and the angle −25°.
        target.translate(panelSide / 2, panelSide / 2);
        const double s = lerp(hiddenScale, 1, v);
        target.scale(s, s);
        target.rotate(lerp(hiddenTurn, 0, v));
    };

    if (opacity >= 0.999) {
        transform(painter);
        drawGroup(painter, p, t);
        painter.restore();
        return;
    }
    // Drops the size scaling: flat applies it itself, and the finished layer is drawn in the
    // widget's units.
    painter.restore();

    // While fading, the dial is drawn flat first so that overlapping parts fade as one.
    const qreal ratio = targetRatio_;
    // Rounded up so that a fractional edge is covered: 345 points at a ratio of 1.5 give 517.5 and
    // so 518 pixels.
    const QSize device(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (layer_.size() != device) layer_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(ratio);
    // The image is kept between frames and still holds the last one.
    layer_.fill(Qt::transparent);
    {
        // The braces end this painter before layer_ is drawn as an image.
        QPainter flat(&layer_);
        flat.setRenderHints(painter.renderHints());
        // A plain fade neither scales nor turns, so its sprites can be copied without smoothing.
        flat.setRenderHint(QPainter::SmoothPixmapTransform, hiddenScale != 1 || hiddenTurn != 0);
        flat.scale(prefs_.size, prefs_.size);
        transform(flat);
        drawGroup(flat, p, t);
    }
    painter.save();
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), layer_);
    painter.restore();
}

} // namespace kestrove
