// The theme's SVG is drawn by hand to match the mark the app paints in its windows (from which
// the theme's pictures are drawn at build time): both are rendered and compared pixel by pixel.

#include "settings/BrandMark.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace kestrove;

namespace {

QImage blank(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The share of pixels whose colour or coverage differs by more than a few levels: the edges'
// smoothing may differ a little between the two drawings, a shape or a colour may not.
double differing(const QImage& a, const QImage& b)
{
    int off = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            if (d > 24) ++off;
        }
    return double(off) / (a.width() * a.height());
}

} // namespace

TEST(AppIcon, TheThemesSvgMatchesTheMarkOfTheAppsWindowsAtEverySize)
{
    QSvgRenderer svg(QStringLiteral(KESTROVE_SOURCE_DIR "/resources/icons/kestrove.svg"));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.defaultSize(), QSize(128, 128));
    for (int side : {16, 48, 128, 512}) {
        QImage drawn = blank(side);
        QPainter painter(&drawn);
        paintBrandMark(painter, QRectF(0, 0, side, side));
        painter.end();
        QImage rendered = blank(side);
        QPainter svgPainter(&rendered);
        svg.render(&svgPainter, QRectF(0, 0, side, side));
        svgPainter.end();
        // A few edge pixels may be smoothed differently; an eye moved by a pixel in 128, a
        // wrong colour or a missing corner differs in far more.
        EXPECT_LT(differing(drawn, rendered), side <= 16 ? 0.005 : 0.001) << side << " pixels";
        if (side == 512) {
            QDir().mkpath(QStringLiteral(KESTROVE_BINARY_DIR "/screenshots"));
            drawn.save(QStringLiteral(KESTROVE_BINARY_DIR "/screenshots/app-icon-drawn.png"));
            rendered.save(QStringLiteral(KESTROVE_BINARY_DIR "/screenshots/app-icon-svg.png"));
        }
    }
}
