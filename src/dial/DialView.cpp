#include "dial/DialView.h"

#include "dial/DialGeometry.h"
#include "platform/dbus/Appearance.h"
#include "platform/desktop/Icons.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QTextLayout>

#include <cmath>
#include <numbers>

namespace kestrove {

using namespace dialGeometry;

namespace {

constexpr double pi = std::numbers::pi;
constexpr int selectionMs = 120;
constexpr int appearLeadMs = 16; // one frame at 60 Hz
constexpr double labelRadius = (innerRadius + 8 + ringRadius) / 2; // 89

double lerp(double a, double b, double t) { return a + (b - a) * t; }

QColor mix(const QColor& a, const QColor& b, double t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    return QColor::fromRgbF(float(lerp(a.redF(), b.redF(), t)), float(lerp(a.greenF(), b.greenF(), t)),
                            float(lerp(a.blueF(), b.blueF(), t)), float(lerp(a.alphaF(), b.alphaF(), t)));
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(colour.alphaF() * alpha));
    return colour;
}

QPointF polar(double radius, double angle) { return {radius * std::sin(angle), -radius * std::cos(angle)}; }

// A ring segment whose straight edges stay `gap` points from its neighbours' edges: the gap is
// turned into an angle at each radius, so the edges are parallel.
QPainterPath wedge(double angle, double width, double inner, double outer, double gap)
{
    const double a = angle - pi / 2; // the painter's angles start at the right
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
    return std::min(labelRadius * std::sin(pi / std::max(n, 3)) - 3, 31.0);
}

QFont uiFont(double pixelSize, QFont::Weight weight)
{
    QFont font;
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
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return lines;
    };
    for (double scale = 1.0;; scale -= 0.05) {
        const double size = pixelSize * std::max(scale, minScale);
        const QFont font = uiFont(size, weight);
        const QFontMetricsF metrics(font);
        const QStringList lines = maxLines == 1 ? QStringList{text} : wrap(font);
        const bool fits = lines.size() <= maxLines &&
                          std::all_of(lines.begin(), lines.end(),
                                      [&](const QString& l) { return metrics.horizontalAdvance(l) <= width; });
        if (fits || scale <= minScale) {
            fitted.font = font;
            fitted.lineHeight = metrics.height();
            fitted.lines = lines.mid(0, maxLines);
            if (!fitted.lines.isEmpty() && (!fits || lines.size() > maxLines)) {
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
                            .arg(text).arg(pixelSize).arg(int(weight)).arg(width).arg(minScale).arg(maxLines);
    auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    if (cache.size() > 512)
        cache.clear();
    return *cache.insert(key, layOutText(text, pixelSize, weight, width, minScale, maxLines));
}

QPainterPath outline(const QPainterPath& shape, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(join);
    return stroker.createStroke(shape);
}

void drawFitted(QPainter& painter, const FittedText& text, QPointF centre, const QColor& colour)
{
    painter.setFont(text.font);
    painter.setPen(colour);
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

double springProgress(double seconds, double response, double damping)
{
    const double omega = 2 * pi / response;
    const double decay = damping * omega;
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * seconds) * (std::cos(omegaD * seconds) + decay / omegaD * std::sin(omegaD * seconds));
}

double Tween::at(qint64 now) const
{
    if (duration <= 0 || now >= start + duration)
        return to;
    const double p = std::clamp(double(now - start) / duration, 0.0, 1.0);
    double eased;
    if (curve == Curve::spring)
        eased = springProgress(p * duration / 1000.0, 0.26, 0.78);
    else
        eased = 1 - std::pow(1 - p, 3);
    return from + (to - from) * eased;
}

void Tween::retarget(double target, qint64 now, int durationMs, Curve shape)
{
    if (target == to && !settled(now))
        return;
    from = at(now);
    to = target;
    start = now;
    duration = durationMs;
    curve = shape;
}

void Tween::jump(double value)
{
    from = to = value;
    duration = 0;
}

DialView::DialView(DialModel& model, bool preview, QWidget* parent)
    : QWidget(parent), model_(model), preview_(preview)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    clock_.start();
    ticker_.setInterval(16);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &DialView::tick);
    connect(&model_, &DialModel::dialChanged, this, &DialView::dialChanged);
    connect(&model_, &DialModel::selectionChanged, this, &DialView::selectionChanged);
    connect(&model_, &DialModel::visibleChanged, this, &DialView::visibleChanged);
    connect(&model_, &DialModel::knobAngleChanged, this, qOverload<>(&QWidget::update));
    appear_.jump(model_.visible() ? 1 : 0);
    dialChanged();
}

void DialView::setPrefs(const Prefs& prefs)
{
    if (prefs == prefs_)
        return;
    const bool shapeChanged = prefs.style != prefs_.style || prefs.namesOnDial != prefs_.namesOnDial ||
                              prefs.size != prefs_.size;
    prefs_ = prefs;
    if (shapeChanged)
        invalidateCaches();
    updateGeometry();
    update();
}

void DialView::setReduceMotion(bool on)
{
    reduceMotion_ = on;
}

QSize DialView::sizeHint() const
{
    const int side = int(std::lround(panelSide * prefs_.size));
    return {side, side};
}

DialPalette DialView::palette() const
{
    const bool dark = prefs_.mode == DialMode::automatic ? platform::systemIsDark() : false;
    return dialPalette(prefs_, dark);
}

QString DialView::centreText(const DialModel& model)
{
    const auto& selection = model.selection();
    const Dial& dial = model.dial();
    if (!selection || selection->slice < 0 || selection->slice >= dial.slices.size())
        return dial.caption;
    const DialSlice& slice = dial.slices[selection->slice];
    if (selection->option && *selection->option >= 0 && *selection->option < slice.options.size()) {
        const DialOption& option = slice.options[*selection->option];
        if (option.symbol)
            return option.title; // the chip shows only its symbol
    }
    return slice.title; // a text chip already shows its own title
}

QPainterPath DialView::dialMask(int count, const Prefs& prefs)
{
    const QPointF c(panelSide / 2, panelSide / 2);
    QPainterPath mask;
    switch (prefs.style) {
    case DialStyle::classic:
    case DialStyle::tiles:
    case DialStyle::line: mask.addEllipse(c, ringRadius, ringRadius); break;
    case DialStyle::bloom: mask.addEllipse(c, ringRadius * 0.93, ringRadius * 0.93); break;
    case DialStyle::orbit: {
        const double step = 2 * pi / std::max(count, 1);
        const double r = orbitRadiusFor(count);
        for (int i = 0; i < count; ++i)
            mask.addEllipse(c + polar(labelRadius, i * step), r, r);
        mask.addEllipse(c, innerRadius, innerRadius);
        break;
    }
    }
    mask.setFillRule(Qt::WindingFill);
    return mask;
}

void DialView::dialChanged()
{
    lift_.clear();
    lift_.resize(model_.dial().slices.size());
    chips_.clear();
    dropContentSprites();
    selectionChanged();
    settle();
}

void DialView::selectionChanged()
{
    const qint64 t = now();
    const auto& selection = model_.selection();
    const int n = int(model_.dial().slices.size());
    for (int i = 0; i < lift_.size(); ++i)
        lift_[i].retarget(selection && selection->slice == i ? 1 : 0, t, selectionMs, Tween::Curve::easeOut);

    const int chipSlice = selection && selection->slice < n ? selection->slice : -1;
    bool found = false;
    for (ChipGroup& group : chips_) {
        const bool current = group.slice == chipSlice;
        found = found || current;
        group.amount.retarget(current ? 1 : 0, t, selectionMs, Tween::Curve::easeOut);
        for (int j = 0; j < group.lit.size(); ++j)
            group.lit[j].retarget(current && selection->option == j ? 1 : 0, t, selectionMs, Tween::Curve::easeOut);
    }
    if (!found && chipSlice >= 0 && !model_.dial().slices[chipSlice].options.isEmpty()) {
        ChipGroup group;
        group.slice = chipSlice;
        group.amount.retarget(1, t, selectionMs, Tween::Curve::easeOut);
        group.lit.resize(model_.dial().slices[chipSlice].options.size());
        for (int j = 0; j < group.lit.size(); ++j)
            group.lit[j].jump(selection->option == j ? 1 : 0);
        chips_.append(group);
    }
    startTicking();
}

void DialView::visibleChanged()
{
    const DialMotion motion = appearMotion();
    const double target = model_.visible() ? 1 : 0;
    // Shown, the first frame drawn is already a frame into the motion: drawn at its still start
    // it would show nothing, and the dial would come a frame later than it could.
    const qint64 start = model_.visible() ? now() - appearLeadMs : now();
    switch (motion) {
    case DialMotion::pop:
    case DialMotion::turn: appear_.retarget(target, start, 600, Tween::Curve::spring); break;
    case DialMotion::fade: appear_.retarget(target, start, 160, Tween::Curve::easeOut); break;
    case DialMotion::none: appear_.jump(target); break;
    }
    startTicking();
}

void DialView::settle()
{
    for (Tween& tween : lift_)
        tween.jump(tween.to);
    appear_.jump(appear_.to);
    for (ChipGroup& group : chips_) {
        group.amount.jump(group.amount.to);
        for (Tween& lit : group.lit)
            lit.jump(lit.to);
    }
    chips_.removeIf([](const ChipGroup& g) { return g.amount.to == 0; });
    ticker_.stop();
    update();
}

void DialView::startTicking()
{
    if (!ticker_.isActive())
        ticker_.start();
    update();
}

void DialView::tick()
{
    const qint64 t = now();
    bool moving = !appear_.settled(t);
    for (const Tween& tween : lift_)
        moving = moving || !tween.settled(t);
    for (const ChipGroup& group : chips_) {
        moving = moving || !group.amount.settled(t);
        for (const Tween& lit : group.lit)
            moving = moving || !lit.settled(t);
    }
    chips_.removeIf([t](const ChipGroup& g) { return g.amount.to == 0 && g.amount.settled(t); });
    if (!moving)
        ticker_.stop();
    update();
}

qreal DialView::renderScale() const
{
    return targetRatio_ * prefs_.size;
}

void DialView::invalidateCaches()
{
    shapes_.clear();
    circleShadows_.clear();
    dropContentSprites();
    hubSprite_.reset();
    cachedScale_ = renderScale();
}

void DialView::dropContentSprites()
{
    sliceSprites_.clear();
    chipSprites_.clear();
}

void DialView::dropSpritesUnless(const DialPalette& p)
{
    if (cachedScale_ != renderScale())
        invalidateCaches();
    if (spritePalette_ == p)
        return;
    dropContentSprites();
    hubSprite_.reset();
    spritePalette_ = p;
}

DialView::Sprite DialView::makeSprite(const QRectF& bounds, const std::function<void(QPainter&)>& part) const
{
    // The sprite's corner sits on a device pixel, so a blit lands exactly where drawing would.
    const qreal scale = renderScale();
    const QPointF corner(std::floor(bounds.left() * scale) / scale, std::floor(bounds.top() * scale) / scale);
    const QSize device(int(std::ceil((bounds.right() - corner.x()) * scale)) + 1,
                       int(std::ceil((bounds.bottom() - corner.y()) * scale)) + 1);
    QPixmap pixmap(device);
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    {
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
    const int key = index * (tweenLevels + 1) + level;
    auto found = sliceSprites_.find(key);
    if (found != sliceSprites_.end())
        return *found;
    const double h = double(level) / tweenLevels;
    const int n = int(model_.dial().slices.size());
    const SliceShapes& shapes = sliceShapes(index);
    // The lit shape is the largest a slice takes on its way.
    const QPainterPath& shape = h > 0 ? shapes.lit : shapes.rest;
    QPointF label = polar(labelRadius, index * 2 * pi / std::max(n, 1));
    if (prefs_.style == DialStyle::bloom)
        label *= lerp(0.93, 1.16, h);
    // The shape with its shadow (9 points of blur, 4 down) and the label, which can be wider
    // than an orbit's bubble.
    QRectF bounds = shape.boundingRect().adjusted(-12, -12, 12, 16);
    bounds |= QRectF(label - QPointF(45, 28), QSizeF(90, 56));
    return *sliceSprites_.insert(key, makeSprite(bounds, [&](QPainter& painter) { drawSlice(painter, p, index, h); }));
}

const DialView::Sprite& DialView::hubSprite(const DialPalette& p)
{
    if (!hubSprite_) {
        const double reach = innerRadius + 12;
        hubSprite_ = makeSprite(QRectF(-reach, -reach, 2 * reach, 2 * reach + 4),
                                [&](QPainter& painter) { drawHubBase(painter, p); });
    }
    return *hubSprite_;
}

const DialView::SliceShapes& DialView::sliceShapes(int index)
{
    if (cachedScale_ != renderScale())
        invalidateCaches();
    const int n = int(model_.dial().slices.size());
    const quint64 key = (quint64(n) << 32) | quint32(index);
    auto found = shapes_.find(key);
    if (found != shapes_.end())
        return *found;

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
    if (prefs_.style == DialStyle::line) {
        shapes.restOutline = outline(shapes.rest, 1.8, Qt::RoundCap, Qt::RoundJoin);
        shapes.litOutline = shapes.restOutline;
    } else if (prefs_.style == DialStyle::classic || prefs_.style == DialStyle::bloom) {
        shapes.restOutline = outline(shapes.rest, 1, Qt::FlatCap, Qt::MiterJoin);
        shapes.litOutline = outline(shapes.lit, 1, Qt::FlatCap, Qt::MiterJoin);
    }
    shapes.restShadow = platform::makeShadow(shapes.rest, 9, Qt::black, renderScale());
    shapes.litShadow = shapes.lit == shapes.rest ? shapes.restShadow
                                                 : platform::makeShadow(shapes.lit, 9, Qt::black, renderScale());
    return *shapes_.insert(key, shapes);
}

const platform::Shadow& DialView::circleShadow(qreal radius, qreal blur)
{
    if (cachedScale_ != renderScale())
        invalidateCaches();
    const quint64 key = (quint64(std::lround(radius * 100)) << 32) | quint64(std::lround(blur * 100));
    auto found = circleShadows_.find(key);
    if (found == circleShadows_.end()) {
        QPainterPath circle;
        circle.addEllipse(QPointF(0, 0), radius, radius);
        found = circleShadows_.insert(key, platform::makeShadow(circle, blur, Qt::black, renderScale()));
    }
    return *found;
}

void DialView::drawSlices(QPainter& painter, const DialPalette& p, qint64 t)
{
    const int n = int(model_.dial().slices.size());
    if (n == 0)
        return;
    const auto& selection = model_.selection();
    // The selected slice is drawn last, above its neighbours.
    QList<int> order;
    for (int i = 0; i < n; ++i)
        if (!(selection && selection->slice == i))
            order.append(i);
    if (selection && selection->slice >= 0 && selection->slice < n)
        order.append(selection->slice);

    for (const int i : order) {
        // On its way between rest and lit the slice is shown at the nearest of its steps, each
        // drawn once as it is first needed (bloom grows about the dial's centre, orbit about
        // the bubble's, classic outwards; the colours mix).
        const double h = i < lift_.size() ? lift_[i].at(t) : 0;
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
        if (rim.isEmpty())
            rim = outline(shape, width, cap, join);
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
    double columnHeight = iconSize / platform::iconScale;
    if (prefs_.namesOnDial) {
        name = fitText(slices[i].title, 8.5, QFont::DemiBold, nameWidth, 0.75, 1);
        columnHeight += 2 + name.lineHeight;
    }
    painter.translate(labelPoint);
    painter.scale(contentScale, contentScale);
    const double top = -columnHeight / 2;
    const double glyphBox = iconSize / platform::iconScale;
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
        if (group.slice < 0 || group.slice >= n)
            continue;
        const double amount = group.amount.at(t);
        if (amount <= 0)
            continue;
        const int k = int(slices[group.slice].options.size());
        const int coming = int(std::lround(std::clamp(amount, 0.0, 1.0) * tweenLevels));
        const qreal grid = renderScale();
        for (int j = 0; j < k; ++j) {
            const double lit = j < group.lit.size() ? group.lit[j].at(t) : 0;
            const int litLevel = int(std::lround(std::clamp(lit, 0.0, 1.0) * tweenLevels));
            const Sprite& sprite = chipSprite(group.slice, j, coming, litLevel, p);
            // On a device pixel, so that the blit is a copy rather than a resampling.
            const QPointF at = polar(orbitRadius, optionAngle(j, k, group.slice, n)) + sprite.origin;
            const QPointF snapped(std::round(at.x() * grid) / grid, std::round(at.y() * grid) / grid);
            painter.setOpacity(baseOpacity * amount);
            painter.drawPixmap(snapped, sprite.pixmap);
        }
    }
    painter.setOpacity(baseOpacity);
}

const DialView::Sprite& DialView::chipSprite(int slice, int option, int amount, int lit, const DialPalette& p)
{
    const quint64 key = ((quint64(slice) * 64 + quint64(option)) * 16 + quint64(amount)) * 16 + quint64(lit);
    auto found = chipSprites_.find(key);
    if (found != chipSprites_.end())
        return *found;
    // Chips come from 0.6 of their size; the lit one is 1.08 times as large.
    const double shown = double(lit) / tweenLevels;
    const double scale = lerp(0.6, 1, double(amount) / tweenLevels) * lerp(1, 1.08, shown);
    // The chip with its shadow: 7 points of blur, 3 down.
    const double reach = (chipSize / 2 + 10) * scale;
    const DialOption& chip = model_.dial().slices[slice].options[option];
    return *chipSprites_.insert(key, makeSprite(QRectF(-reach, -reach, 2 * reach, 2 * reach + 4 * scale),
                                                [&](QPainter& painter) {
                                                    painter.scale(scale, scale);
                                                    drawChip(painter, p, chip, shown);
                                                }));
}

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
    const Sprite& base = hubSprite(p);
    painter.drawPixmap(base.origin, base.pixmap);

    // The knob: a small capsule near the rim, turned to where the pointer is.
    painter.save();
    painter.rotate(model_.knobAngle() * 180 / pi);
    painter.setPen(Qt::NoPen);
    painter.setBrush(model_.selection() ? p.accent : withAlpha(p.text, 0.25));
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
    painter.drawEllipse(QPointF(0, 0), innerRadius - border / 2, innerRadius - border / 2);
}

void DialView::drawGroup(QPainter& painter, const DialPalette& p, qint64 t)
{
    dropSpritesUnless(p);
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
    const double opacity = std::clamp(v, 0.0, 1.0);
    if (opacity <= 0) {
        painter.restore();
        return;
    }
    const auto transform = [&](QPainter& target) {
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
    painter.restore();

    // While fading, the dial is drawn flat first so that overlapping parts fade as one.
    const qreal ratio = targetRatio_;
    const QSize device(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (layer_.size() != device)
        layer_ = QImage(device, QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(ratio);
    layer_.fill(Qt::transparent);
    {
        QPainter flat(&layer_);
        flat.setRenderHints(painter.renderHints());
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

void DialView::renderSettled(QPainter& painter)
{
    const Tween appear = appear_;
    const QList<Tween> lift = lift_;
    const QList<ChipGroup> chips = chips_;
    appear_.jump(1);
    for (Tween& tween : lift_)
        tween.jump(tween.to);
    for (ChipGroup& group : chips_) {
        group.amount.jump(group.amount.to);
        for (Tween& lit : group.lit)
            lit.jump(lit.to);
    }
    render(painter);
    appear_ = appear;
    lift_ = lift;
    chips_ = chips;
}

void DialView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    render(painter);
}

} // namespace kestrove
