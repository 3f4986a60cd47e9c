#include "tools/Marks.h"

#include "PictureFixtures.h"
#include "tools/DrawingPaths.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace kestrove;
using namespace kestrove::fixtures;

namespace {

QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

Mark mark(Mark::Tool tool, QList<QPointF> points, QString colour = "#FF0000", QString text = {})
{
    Mark m;
    m.tool = tool;
    m.points = std::move(points);
    m.colour = std::move(colour);
    m.text = std::move(text);
    return m;
}

bool painted(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).alpha() > 100;
}

struct Element {
    QPainterPath::ElementType type;
    QPointF point;
};
QList<Element> elementsOf(const QPainterPath& path)
{
    QList<Element> out;
    for (int i = 0; i < path.elementCount(); ++i) out.append({path.elementAt(i).type, path.elementAt(i)});
    return out;
}

} // namespace

TEST(DrawMark, BoxLinesAreHalfAPercentOfTheLongerSideAndAtLeast1Point5)
{
    // On 1000 × 500 the box from (0.1, 0.1) to (0.3, 0.2) is (100, 50)-(300, 100), 5 px wide.
    QImage canvas = filled(1000, 500, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&canvas);
        drawMark(painter, 1000, 500, mark(Mark::Tool::box, {{0.3, 0.2}, {0.1, 0.1}}));
    }
    EXPECT_TRUE(painted(canvas, 200, 50));
    EXPECT_TRUE(painted(canvas, 200, 52));
    EXPECT_FALSE(painted(canvas, 200, 54));
    EXPECT_FALSE(painted(canvas, 200, 46));
    EXPECT_TRUE(painted(canvas, 100, 75));
    EXPECT_TRUE(painted(canvas, 300, 75));
    EXPECT_FALSE(painted(canvas, 200, 75));
    EXPECT_EQ(canvas.pixelColor(200, 50).red(), 255);

    // On 200 × 100 the line is 1.5 px: nothing two pixels off the edge.
    QImage small = filled(200, 100, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&small);
        drawMark(painter, 200, 100, mark(Mark::Tool::box, {{0.1, 0.1}, {0.3, 0.2}}));
    }
    EXPECT_TRUE(painted(small, 40, 10));
    EXPECT_FALSE(painted(small, 40, 12));
    EXPECT_FALSE(painted(small, 40, 8));

    // No points: nothing at all.
    QImage untouched = filled(50, 50, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&untouched);
        drawMark(painter, 50, 50, mark(Mark::Tool::circle, {}));
    }
    EXPECT_EQ(untouched, filled(50, 50, Qt::transparent, QImage::Format_ARGB32_Premultiplied));
}

TEST(DrawMark, ShortArrowsGetAHeadOfHalfTheirLength)
{
    // 10 px long on a 1000 px canvas: a head of 5 px (not 35), so its strokes end 2.4 px off
    // the shaft, inside the 5-px line's own reach.
    QImage canvas = filled(1000, 1000, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&canvas);
        drawMark(painter, 1000, 1000, mark(Mark::Tool::arrow, {{0.5, 0.5}, {0.51, 0.5}}));
    }
    EXPECT_TRUE(painted(canvas, 505, 500));
    EXPECT_TRUE(painted(canvas, 506, 503));
    for (int y : {490, 494, 506, 510}) EXPECT_FALSE(painted(canvas, 506, y)) << y;

    // A long arrow's head spreads 0.035 × 1000 × sin 0.5 ≈ 17 px either side of the shaft.
    QImage longer = filled(1000, 1000, Qt::transparent, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&longer);
        drawMark(painter, 1000, 1000, mark(Mark::Tool::arrow, {{0.1, 0.5}, {0.9, 0.5}}));
    }
    EXPECT_TRUE(painted(longer, 870, 484));
    EXPECT_TRUE(painted(longer, 870, 516));
    EXPECT_FALSE(painted(longer, 870, 470));
}

TEST(DrawMark, TextIsFilledInItsColourWithAWhiteOutline)
{
    QImage canvas = filled(1000, 300, Qt::black);
    {
        QPainter painter(&canvas);
        drawMark(painter, 1000, 300, mark(Mark::Tool::text, {{0.1, 0.5}}, "#0000FF", "HHHH"));
    }
    // The letters are 34 px high, centred on y = 150, starting at x = 100.
    int blue = 0, white = 0;
    for (int y = 120; y < 180; ++y)
        for (int x = 90; x < 300; ++x) {
            const QColor c = canvas.pixelColor(x, y);
            if (c.blue() > 200 && c.red() < 60) ++blue;
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++white;
        }
    EXPECT_GT(blue, 200);
    EXPECT_GT(white, 100);
    for (int x = 0; x < 1000; ++x) {
        EXPECT_EQ(canvas.pixelColor(x, 120), QColor(Qt::black)) << x;
        EXPECT_EQ(canvas.pixelColor(x, 180), QColor(Qt::black)) << x;
    }
    EXPECT_EQ(canvas.pixelColor(95, 150), QColor(Qt::black));
}

TEST(RenderMarks, KeepsThePictureUnderTheMarks)
{
    const QImage picture = filled(400, 200, QColor(0, 200, 0));
    const QImage result = renderMarks(picture, {mark(Mark::Tool::circle, {{0.25, 0.25}, {0.75, 0.75}}, "#FF0000")});
    EXPECT_EQ(result.size(), picture.size());
    EXPECT_EQ(result.pixelColor(200, 100), QColor(0, 200, 0));
    EXPECT_EQ(result.pixelColor(200, 50), QColor(255, 0, 0));
    EXPECT_EQ(result.pixelColor(100, 100), QColor(255, 0, 0));
}

TEST(SmoothPath, StrokesBecomeLinesAndMidpointCurves)
{
    using T = QPainterPath::ElementType;
    const auto dot = elementsOf(smoothPath({{{5, 5}}}));
    ASSERT_EQ(dot.size(), 2);
    EXPECT_EQ(dot[0].type, T::MoveToElement);
    EXPECT_EQ(dot[1].type, T::LineToElement);
    EXPECT_DOUBLE_EQ(dot[1].point.x(), 5.1);
    EXPECT_DOUBLE_EQ(dot[1].point.y(), 5);

    EXPECT_EQ(elementsOf(smoothPath({{{0, 0}, {3, 4}}})).size(), 2);

    // p0..p3: move, a quadratic to mid(p1, p2) with control p1, one to mid(p2, p3) with control
    // p2, a line to p3. Qt stores quadratics as cubics: move, then three points per curve.
    const QPainterPath curve = smoothPath({{{0, 0}, {10, 0}, {10, 10}, {20, 10}}, {}, {{1, 1}}});
    const auto elements = elementsOf(curve);
    ASSERT_EQ(elements.size(), 1 + 3 + 3 + 1 + 2);
    EXPECT_EQ(elements[3].point, QPointF(10, 5));
    EXPECT_EQ(elements[6].point, QPointF(15, 10));
    EXPECT_EQ(elements[7].type, T::LineToElement);
    EXPECT_EQ(elements[7].point, QPointF(20, 10));
    EXPECT_EQ(elements[8].type, T::MoveToElement);
    EXPECT_TRUE(smoothPath({{}, {}}).isEmpty());
}

TEST(TextPath, OneUnitHighWithGapsForSpaces)
{
    const TextOutline m = textPath("m"), mm = textPath("mm"), spaced = textPath("m  m");
    EXPECT_GT(mm.ratio, m.ratio);
    EXPECT_GT(spaced.ratio, mm.ratio);
    const QRectF box = spaced.path.boundingRect();
    EXPECT_GE(box.top(), 0);
    EXPECT_LE(box.bottom(), 1);
    EXPECT_LE(box.right(), spaced.ratio + 0.01);
    // The spaces stay empty: nothing is drawn in the middle of "m  m".
    const double middle = spaced.ratio / 2;
    EXPECT_FALSE(spaced.path.intersects(QRectF(middle - 0.02, 0, 0.04, 1)));
    EXPECT_TRUE(textPath("").path.isEmpty());
    EXPECT_EQ(textPath("").ratio, 0);
}

TEST(RenderBackdrop, CardCornersGradientAndTransparentShapes)
{
    // An opaque picture gets a rounded card: its corner shows the backdrop, its middle the picture.
    Backdrop dark{{"#1B1B20"}, 0.1, 0.1, false};
    const QImage red = renderBackdrop(filled(100, 50, Qt::red), dark);
    EXPECT_EQ(red.size(), QSize(120, 70));
    EXPECT_EQ(red.pixelColor(2, 2), QColor(0x1B, 0x1B, 0x20));
    EXPECT_EQ(red.pixelColor(60, 35), QColor(Qt::red));
    EXPECT_EQ(red.pixelColor(15, 35), QColor(Qt::red));
    EXPECT_EQ(red.pixelColor(11, 11), QColor(0x1B, 0x1B, 0x20));

    // A logo with a clear left half: no white card behind it, the backdrop shows through.
    QImage logo = filled(100, 50, Qt::transparent, QImage::Format_ARGB32);
    QPainter(&logo).fillRect(50, 0, 50, 50, Qt::blue);
    const QImage shaped = renderBackdrop(logo, dark);
    EXPECT_EQ(shaped.pixelColor(30, 35), QColor(0x1B, 0x1B, 0x20));
    EXPECT_EQ(shaped.pixelColor(90, 35), QColor(Qt::blue));
    EXPECT_EQ(shaped.pixelColor(109, 59), QColor(Qt::blue)); // square corners: no clip

    // Two colours run from the top-left corner to the bottom-right one.
    const QImage gradient = renderBackdrop(filled(100, 100, Qt::white), {{"#FF0000", "#0000FF"}, 0.2, 0, false});
    EXPECT_GT(gradient.pixelColor(1, 1).red(), 240);
    EXPECT_GT(gradient.pixelColor(138, 138).blue(), 240);

    // The shadow falls below the card, not above it.
    const QImage shadowed = renderBackdrop(filled(400, 200, Qt::red), {{"#FFFFFF"}, 0.1, 0.02, true});
    EXPECT_LT(shadowed.pixelColor(240, 246).red(), 235);
    EXPECT_GT(shadowed.pixelColor(240, 20).red(), 250);
    EXPECT_EQ(renderBackdrop(filled(400, 200, Qt::red), {{"#FFFFFF"}, 0.1, 0.02, false}).pixelColor(240, 246),
              QColor(Qt::white));
}

TEST(CollageCells, RowsGapsAndAWiderLastRow)
{
    const auto cells = collageCells(5, 2, 0.015, 1.5);
    ASSERT_EQ(cells.size(), 5);
    // On 3000 × 2000 the gaps are 45 px across and down.
    EXPECT_NEAR(cells[0].x() * 3000, 45, 1e-9);
    EXPECT_NEAR(cells[0].y() * 2000, 45, 1e-9);
    EXPECT_NEAR((cells[1].x() - cells[0].right()) * 3000, 45, 1e-9);
    EXPECT_NEAR((cells[2].y() - cells[0].bottom()) * 2000, 45, 1e-9);
    EXPECT_NEAR(cells[2].y(), cells[3].y(), 1e-12);
    // The fifth spans the whole width between the outer gaps.
    EXPECT_NEAR(cells[4].x(), 0.015, 1e-12);
    EXPECT_NEAR(cells[4].width(), 1 - 2 * 0.015, 1e-12);
    EXPECT_NEAR(cells[4].bottom() * 2000, 2000 - 45, 1e-9);

    EXPECT_TRUE(collageCells(0, 2, 0.01, 1).isEmpty());
    EXPECT_EQ(collageCells(3, 0, 0.01, 1).size(), 3); // one column
    EXPECT_NEAR(collageCells(3, 0, 0.01, 1)[0].width(), 0.98, 1e-12);
    EXPECT_NEAR(collageCells(2, 5, 0.01, 1)[0].width(), (1 - 3 * 0.01) / 2, 1e-12);
}

TEST(RenderCollage, EachPictureCoversItsCell)
{
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    QList<QImage> pictures;
    for (const QColor& c : colours) pictures << filled(300, 200, c);
    // A portrait picture in a landscape cell: red top third, magenta middle, blue bottom.
    QImage portrait = filled(100, 300, Qt::magenta);
    QPainter(&portrait).fillRect(0, 0, 100, 100, Qt::red);
    QPainter(&portrait).fillRect(0, 200, 100, 100, Qt::blue);
    pictures[4] = portrait;

    const Collage collage{2, 0.015, 1.5, "#000000"};
    const QImage result = renderCollage(pictures, collage, 3000);
    ASSERT_EQ(result.size(), QSize(3000, 2000));
    const auto cells = collageCells(5, 2, 0.015, 1.5);
    for (int i = 0; i < 4; ++i) {
        const QPoint centre =
            QRectF(cells[i].x() * 3000, cells[i].y() * 2000, cells[i].width() * 3000, cells[i].height() * 2000)
                .center()
                .toPoint();
        EXPECT_EQ(result.pixelColor(centre), colours[i]) << i;
    }
    // The portrait is as wide as its cell, and cut at top and bottom: the top edge of its cell
    // shows its middle.
    const QRectF last(cells[4].x() * 3000, cells[4].y() * 2000, cells[4].width() * 3000, cells[4].height() * 2000);
    EXPECT_EQ(result.pixelColor(int(last.center().x()), int(last.top()) + 2), QColor(Qt::magenta));
    EXPECT_EQ(result.pixelColor(int(last.left()) + 2, int(last.center().y())), QColor(Qt::magenta));
    EXPECT_EQ(result.pixelColor(20, 20), QColor(Qt::black));
    EXPECT_EQ(result.pixelColor(1500, int(last.top()) - 20), QColor(Qt::black));
}

TEST(MakeCollage, FivePicturesInTwoColumns)
{
    PictureWorld world;
    for (int i = 0; i < 5; ++i) texture(600 + 100 * i, 400).jpegsave(name(world.in(QString("p%1.jpg").arg(i))).c_str());
    QStringList paths;
    for (int i = 0; i < 5; ++i) paths << world.in(QString("p%1.jpg").arg(i));
    const QString result = makeCollage(world.ctx, paths, Collage{2, 0.015, 1.5, "#FFFFFF"});
    EXPECT_EQ(result, world.in("p0 collage.jpg"));
    const vips::VImage image = opened(result);
    EXPECT_EQ(image.width(), 3000);
    EXPECT_EQ(image.height(), 2000);
    EXPECT_GT(at(image, 20, 20, 1), 245); // the white gap
    EXPECT_TRUE(world.temporaries().isEmpty());
}
