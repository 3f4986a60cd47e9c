/*
 * Paints the app's mark in two forms and builds the header that shows it. The one-colour form is a
 * path in an 18 by 18 space, which statusIcon() scales to each icon size and fills with its brush.
 * The coloured form is drawn separately, from fractions of the side it is given, so a change to
 * one shape doesn't carry over to the other. BrandMark paints the coloured form at its current
 * size, and brandHeader() sets it beside the name and a quieter line.
 */
#include "settings/BrandMark.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrove {

QPainterPath brandMarkPath()
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.moveTo(2.5, 15.5);
    // Ends where the arc begins: its circle has centre (9, 10.5) and radius 6.5, so 180 degrees is
    // (2.5, 10.5) and arcTo() adds no connecting line.
    path.lineTo(2.5, 10.5);
    // From the left end over the top to the right end: clockwise on screen, which Qt counts
    // as a negative sweep.
    path.arcTo(QRectF(9 - 6.5, 10.5 - 6.5, 13, 13), 180, -180);
    path.lineTo(15.5, 15.5);
    path.closeSubpath();
    // The radius 0.95 is half the width of 1.9, which makes full capsules. They lie inside the
    // arch, so the even-odd rule leaves them empty.
    path.addRoundedRect(QRectF(6.7, 8, 1.9, 3.8), 0.95, 0.95);
    path.addRoundedRect(QRectF(10.2, 8, 1.9, 3.8), 0.95, 0.95);
    return path;
}

bool drawBrandMark(QPainter* painter, bool awake)
{
    if (!painter || !painter->isActive()) return false;
    // Pen and render hint are put back afterwards; the brush is the caller's and must be set
    // before the call.
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->drawPath(brandMarkPath());
    if (awake) painter->drawEllipse(QRectF(14, 1.5, 3.4, 3.4));
    painter->restore();
    return true;
}

QIcon statusIcon(bool awake, const QColor& colour)
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // The mark's 18 units fill the pixmap: at side 48 one unit is 48 / 18, about 2.67 pixels.
        painter.scale(side / 18.0, side / 18.0);
        painter.setBrush(colour);
        drawBrandMark(&painter, awake);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void paintBrandMark(QPainter& painter, const QRectF& area)
{
    // The shorter side decides: an area of 100 by 60 gives s = 60, and the square starts 20 from
    // the left. An empty area draws nothing.
    const qreal s = std::min(area.width(), area.height());
    if (s <= 0) return;
    const QRectF square(area.center().x() - s / 2, area.center().y() - s / 2, s, s);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.translate(square.topLeft());
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, s, s), 0.225 * s, 0.225 * s);
    // The arch runs down to the bottom edge at 0.145 s from the side, within the corner radius of
    // 0.225 s, so without the clip its feet would stick out of the rounded corners.
    painter.setClipPath(clip);

    QLinearGradient back(0, 0, 0, s);
    back.setColorAt(0, QColor::fromRgbF(0.205f, 0.205f, 0.235f));
    back.setColorAt(1, QColor::fromRgbF(0.09f, 0.09f, 0.105f));
    painter.fillRect(QRectF(0, 0, s, s), back);

    QPainterPath arch;
    arch.moveTo(0.145 * s, s);
    arch.lineTo(0.145 * s, 0.64 * s);
    arch.arcTo(QRectF((0.5 - 0.355) * s, (0.64 - 0.355) * s, 0.71 * s, 0.71 * s), 180, -180);
    arch.lineTo(0.855 * s, s);
    arch.closeSubpath();
    QLinearGradient warm(s / 2, (0.64 - 0.355) * s, s / 2, s);
    warm.setColorAt(0, QColor::fromRgbF(1, 0.55f, 0.43f));
    warm.setColorAt(1, QColor::fromRgbF(0.95f, 0.314f, 0.18f));
    painter.fillPath(arch, warm);

    for (const QPointF eye : {QPointF(0.425, 0.6), QPointF(0.605, 0.6)}) {
        const qreal w = 0.084 * s;
        const qreal h = 0.164 * s;
        const QPointF c = eye * s;
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(c.x() - w / 2, c.y() - h / 2, w, h), w / 2, w / 2);
        painter.fillPath(capsule, QColor::fromRgbF(0.105f, 0.105f, 0.125f));
        const qreal d = 0.042 * s;
        // A highlight up and to the right of the eye's centre: at s = 60 the first eye is at
        // (25.5, 36) and its spot at about (26.2, 33.4).
        const QPointF spot = (eye + QPointF(0.011, -0.043)) * s;
        painter.setBrush(QColor::fromRgbF(1, 0.97f, 0.94f));
        painter.drawEllipse(QRectF(spot.x() - d / 2, spot.y() - d / 2, d, d));
    }
    painter.restore();
}

BrandMark::BrandMark(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void BrandMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBrandMark(painter, QRectF(rect()));
}

namespace {

// A line in a quieter colour than the window's text, worked out from the palette it is shown
// with: the text colour most of the way, so it reads on light windows and dark ones alike (a
// style sheet's palette() would be the application's, light also on the dark settings window).
class QuietLine final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor ink = palette().color(QPalette::WindowText);
        const QColor back = palette().color(QPalette::Window);
        const auto mix = [](float a, float b) { return a * 0.62f + b * 0.38f; };
        QPainter painter(this);
        painter.setPen(QColor::fromRgbF(mix(ink.redF(), back.redF()), mix(ink.greenF(), back.greenF()),
                                        mix(ink.blueF(), back.blueF())));
        painter.drawText(contentsRect(), int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0), text());
    }
};

} // namespace

// The widgets are created under the parent, but the returned layout has no owner yet; the caller
// has to install it or add it to another layout.
QLayout* brandHeader(QWidget* parent, double namePoints, const QString& detail)
{
    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* mark = new BrandMark(parent);
    mark->setFixedSize(60, 60);
    header->addWidget(mark);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new QLabel(QStringLiteral("Kestrove"), parent);
    QFont big = name->font();
    big.setPointSizeF(namePoints);
    big.setBold(true);
    name->setFont(big);
    auto* line = new QuietLine(detail, parent);
    names->addWidget(name);
    names->addWidget(line);
    header->addLayout(names, 1);
    return header;
}

} // namespace kestrove
