/*
 * Checks the hand-drawn settings controls by painting them into images and reading single pixels,
 * and by their size hints. Sample points lie clearly inside or outside a shape, so soft edges
 * don't decide the result.
 */
#include "settings/LookPane.h"
#include "settings/SettingsControls.h"

#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kestrove;

namespace {

TEST(Pill, ALongTitleWidensItAndOnTurnsItCoral)
{
    Pill shortPill(QStringLiteral("PDF"), false);
    Pill longPill(QStringLiteral("A much longer title than any dial has"), false);
    EXPECT_GT(longPill.sizeHint().width(), shortPill.sizeHint().width() + 100);
    EXPECT_EQ(longPill.sizeHint().height(), 30);

    shortPill.resize(shortPill.sizeHint());
    auto centreLeft = [&] {
        QImage image(shortPill.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        shortPill.render(&image, {}, {}, QWidget::DrawChildren); // without the window's background
        // Three pixels in from the left at half the height of 30: inside the pill's shape but left
        // of its title.
        return image.pixelColor(3, 15);
    };
    EXPECT_EQ(centreLeft().alpha(), 0) << "clear when off";
    shortPill.setOn(true);
    // Compares the colour alone; rgb() leaves the alpha out.
    EXPECT_EQ(centreLeft().rgb(), settingsTint().rgb());
}

TEST(GroupOfRows, TheNoteIsShownOnlyWhenGivenAndWraps)
{
    Group_ group(std::nullopt, std::nullopt);
    group.resize(300, 200);
    group.show();
    EXPECT_EQ(group.noteText(), QString());
    const QString longNote = QString(QStringLiteral("A note that goes on and on. ")).repeated(8);
    group.setNote(longNote);
    EXPECT_EQ(group.noteText(), longNote);
    // More than one line of text is needed to get this high.
    EXPECT_GT(group.sizeHint().height(), 60) << "wrapped onto several lines";
}

TEST(Scenery, TheSunAndTheFrontHillWhereTheyBelong)
{
    // 568 x 716 by day: the sun 85.2 across centred at (454.4, 171.84).
    QImage image(568, 716, QImage::Format_ARGB32);
    QPainter p(&image);
    Scenery::draw(p, QRectF(0, 0, 568, 716), 0);
    p.end();
    EXPECT_EQ(image.pixelColor(454, 172).name(), QStringLiteral("#ffe9a8"));
    // The radius is 42.6, so 45 to the right of the centre is just outside the sun.
    EXPECT_NE(image.pixelColor(454 + 45, 172).name(), QStringLiteral("#ffe9a8"));
    const QPainterPath front = Scenery::hillPath(568, 716, 0.86, 0.07, 4.4);
    // Element 1 is the first point of the wave: 0.86 * 716 + 0.07 * 716 * sin(4.4) = 615.76 -
    // 47.69, about 568.07.
    EXPECT_NEAR(front.elementAt(1).y, 568.1, 0.1);
    EXPECT_EQ(front.elementCount(), 44); // the corner, 41 points of the wave, the other corner, closed
}

TEST(StyleIcon, EachStyleReachesAsFarAsItsShape)
{
    struct Case {
        DialStyle style;
        double accentReach; // how far out the first segment is drawn
    };
    const Case cases[] = {
        {DialStyle::classic, 20}, {DialStyle::bloom, 22}, {DialStyle::line, 20}, {DialStyle::tiles, 20}};
    const QColor accent(255, 0, 0);
    const double a = std::numbers::pi / 6; // the first segment, 30 degrees right of up
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.style));
        QImage image(440, 440, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.scale(10, 10); // 44 points drawn ten times over, to read the edges
        drawStyleIcon(p, QRectF(0, 0, 44, 44), c.style, accent);
        p.end();
        auto at = [&](double r) {
            // Turns a distance in points into a pixel: the centre is at 22 * 10 = 220, and y is
            // subtracted because it grows downwards. A distance of 19.4 lands on (317, 52).
            return image.pixelColor(int(std::lround(220 + 10 * r * std::sin(a))),
                                    int(std::lround(220 - 10 * r * std::cos(a))));
        };
        // 0.6 points are six pixels here, far enough from the edge on both sides to miss its
        // smoothing.
        EXPECT_EQ(at(c.accentReach - 0.6), accent);
        EXPECT_EQ(at(c.accentReach + 0.6), QColor(Qt::black));
    }
    // Bloom's grey segments stop at 17.
    QImage image(440, 440, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.scale(10, 10);
    drawStyleIcon(p, QRectF(0, 0, 44, 44), DialStyle::bloom, accent);
    p.end();
    const double b = std::numbers::pi / 2; // the second segment points right
    // 160 pixels are 16 points, inside the grey segment; the 180 below are 18 points, past its
    // end.
    EXPECT_NE(image.pixelColor(int(220 + 160 * std::sin(b)), 220), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(220 + 180, 220), QColor(Qt::black));
}

} // namespace
