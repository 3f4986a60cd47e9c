#include "dial/DialView.h"
#include "core/Colour.h"
#include "dial/DialGeometry.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kestrove;

namespace {

constexpr double pi = std::numbers::pi;
const QColor backdrop(40, 160, 60); // a green no palette uses

// A dial of n slices; slice 1 has three options, the first with a symbol.
Dial dialOf(int n)
{
    Dial dial;
    dial.caption = QStringLiteral("Drop");
    for (int i = 0; i < n; ++i) {
        DialSlice slice;
        slice.title = QStringLiteral("Tool %1").arg(i);
        slice.symbol = i % 2 ? QStringLiteral("crop") : QStringLiteral("trash");
        slice.action = Action(Action::Kind::crop);
        if (i == 1)
            slice.options = {DialOption{QStringLiteral("Crop"), Action(Action::Kind::crop), QStringLiteral("crop")},
                             DialOption{QStringLiteral("JPG"), Action::convert(ImageFormat::jpg), std::nullopt},
                             DialOption{QStringLiteral("PNG"), Action::convert(ImageFormat::png), std::nullopt}};
        dial.slices.append(slice);
    }
    return dial;
}

QImage draw(DialView& view)
{
    view.settle();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    QPainter painter(&image);
    view.render(painter);
    return image;
}

QPoint at(double radius, double angle, double size = 1)
{
    const double c = dialGeometry::panelSide * size / 2;
    return QPoint(int(std::lround(c + radius * size * std::sin(angle))),
                  int(std::lround(c - radius * size * std::cos(angle))));
}

bool near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

int brightPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
    return count;
}

const char* styleName(DialStyle style)
{
    switch (style) {
    case DialStyle::classic: return "classic";
    case DialStyle::orbit: return "orbit";
    case DialStyle::tiles: return "tiles";
    case DialStyle::bloom: return "bloom";
    case DialStyle::line: return "line";
    }
    return "?";
}

} // namespace

TEST(DialView, EveryStyleLightsTheSelectedSliceShowsItsChipsAndTheHubText)
{
    const QColor accent(0xFF, 0x6B, 0x52);
    for (const DialStyle style :
         {DialStyle::classic, DialStyle::orbit, DialStyle::tiles, DialStyle::bloom, DialStyle::line})
        for (const int n : {3, 8, 12}) {
            SCOPED_TRACE(std::string(styleName(style)) + " with " + std::to_string(n) + " slices");
            DialModel model;
            model.setDial(dialOf(n));
            model.setVisible(true);
            DialView view(model, false);
            Prefs prefs;
            prefs.style = style;
            view.setPrefs(prefs);
            view.resize(view.sizeHint());
            const DialPalette palette = view.palette();

            const double step = 2 * pi / n;
            // Inside the slice's shape and clear of its symbol: out along its direction, or
            // for orbit's bubbles a little out from the bubble's centre.
            const double bubble = std::min(89 * std::sin(pi / std::max(n, 3)) - 3, 31.0);
            // Bloom's selected slice grows 1.16 times, and its symbol with it.
            const double probe = style == DialStyle::orbit ? 89 + bubble * 0.7 : 110;
            const double probeLit = style == DialStyle::bloom ? 124 : probe;
            // Line draws its idle slices faint: the backdrop shows through.
            const double idleAlpha = style == DialStyle::line ? 0.35 * palette.opacity : palette.opacity;
            const QColor idleColour =
                QColor::fromRgbF(float(palette.background.redF() * idleAlpha + backdrop.redF() * (1 - idleAlpha)),
                                 float(palette.background.greenF() * idleAlpha + backdrop.greenF() * (1 - idleAlpha)),
                                 float(palette.background.blueF() * idleAlpha + backdrop.blueF() * (1 - idleAlpha)));

            const QImage idle = draw(view);
            EXPECT_TRUE(near(idle.pixelColor(at(probe, step)), idleColour, 20)) << "an idle slice";

            model.setSelection(DialSelection{1, 1}); // slice 1, its chip "JPG"
            const QImage lit = draw(view);
            EXPECT_TRUE(near(lit.pixelColor(at(probeLit, step)), accent, 20)) << "the selected slice";
            EXPECT_TRUE(near(lit.pixelColor(at(probe, 0)), idleColour, 20)) << "its neighbour";

            // The chip ring: the chosen chip is lit, the others are not; the green shows between.
            for (int j = 0; j < 3; ++j) {
                const double phi = optionAngle(j, 3, 1, n);
                const QPoint edge = at(dialGeometry::orbitRadius + 20, phi);
                EXPECT_TRUE(near(lit.pixelColor(edge), j == 1 ? accent : palette.background, 20)) << "chip " << j;
            }
            EXPECT_TRUE(near(idle.pixelColor(at(dialGeometry::orbitRadius + 20, optionAngle(1, 3, 1, n))), backdrop))
                << "no chips without a selection";

            // The hub says what is selected: white text in the middle of the dark hub.
            EXPECT_GT(brightPixels(lit, QRect(230 - 30, 230 - 8, 60, 16)), 15);
            prefs.nameInCentre = false;
            view.setPrefs(prefs);
            EXPECT_EQ(brightPixels(draw(view), QRect(230 - 30, 230 - 8, 60, 16)), 0);
        }
}

// The resting slices and the hub are drawn once and kept: a view that has drawn with other
// settings, another dial or a slice that was lit and let go must draw just what a new view
// draws, at every pixel ratio.
TEST(DialView, ThePartsKeptBetweenFramesFollowEveryChange)
{
    const auto frame = [](DialView& view, qreal ratio) {
        view.settle();
        QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(backdrop);
        QPainter painter(&image);
        view.render(painter);
        return image;
    };
    for (const DialStyle style :
         {DialStyle::classic, DialStyle::orbit, DialStyle::tiles, DialStyle::bloom, DialStyle::line})
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(styleName(style)) + " at " + std::to_string(ratio));
            Prefs dark;
            dark.style = style;
            dark.namesOnDial = true;
            Prefs light = dark;
            light.mode = DialMode::light;

            DialModel model;
            model.setDial(dialOf(8));
            model.setVisible(true);
            DialView used(model, false);
            used.setPrefs(dark);
            used.resize(used.sizeHint());
            (void)frame(used, ratio == 1 ? 2 : 1); // drawn once at the other ratio
            (void)frame(used, ratio);
            model.setSelection(DialSelection{2, std::nullopt});
            (void)frame(used, ratio);
            model.setSelection(std::nullopt);
            used.setPrefs(light);
            const QImage afterChanges = frame(used, ratio);

            DialModel freshModel;
            freshModel.setDial(dialOf(8));
            freshModel.setVisible(true);
            DialView fresh(freshModel, false);
            fresh.setPrefs(light);
            fresh.resize(fresh.sizeHint());
            EXPECT_EQ(afterChanges, frame(fresh, ratio));

            // The chips of a slice shown before in the other palette.
            used.setPrefs(dark);
            model.setSelection(DialSelection{1, 1});
            (void)frame(used, ratio);
            used.setPrefs(light);
            freshModel.setSelection(DialSelection{1, 1});
            EXPECT_EQ(frame(used, ratio), frame(fresh, ratio)) << "the chips";

            model.setDial(dialOf(5));
            freshModel.setDial(dialOf(5));
            EXPECT_EQ(frame(used, ratio), frame(fresh, ratio)) << "another dial";
        }
}

TEST(DialView, IsDrawnAtTheSizeOfTheSetting)
{
    DialModel model;
    model.setDial(dialOf(8));
    model.setVisible(true);
    model.setSelection(DialSelection{2, std::nullopt});
    DialView view(model, false);
    Prefs prefs;
    prefs.size = 1.4;
    view.setPrefs(prefs);
    EXPECT_EQ(view.sizeHint(), QSize(644, 644));
    view.resize(view.sizeHint());
    const QImage image = draw(view);
    EXPECT_TRUE(near(image.pixelColor(at(110, pi / 2, 1.4)), QColor(0xFF, 0x6B, 0x52)));
    EXPECT_TRUE(near(image.pixelColor(at(126, pi / 2, 1.4)), QColor(0xFF, 0x6B, 0x52))); // grown to 127
    EXPECT_TRUE(near(image.pixelColor(at(140, pi / 2, 1.4)), backdrop));
}

TEST(DialView, CentreTextNamesWhatTheChipDoesNotShow)
{
    DialModel model;
    model.setDial(dialOf(8));
    EXPECT_EQ(DialView::centreText(model), QStringLiteral("Drop"));
    model.setSelection(DialSelection{1, std::nullopt});
    EXPECT_EQ(DialView::centreText(model), QStringLiteral("Tool 1"));
    model.setSelection(DialSelection{1, 0}); // a symbol chip: its title
    EXPECT_EQ(DialView::centreText(model), QStringLiteral("Crop"));
    model.setSelection(DialSelection{1, 2}); // a text chip shows its own title: the slice's
    EXPECT_EQ(DialView::centreText(model), QStringLiteral("Tool 1"));
    model.setSelection(DialSelection{20, std::nullopt});
    EXPECT_EQ(DialView::centreText(model), QStringLiteral("Drop"));
}

TEST(DialView, TheFrostedMaskFollowsTheStyle)
{
    Prefs prefs;
    const auto radiusOf = [](const QPainterPath& path) { return path.boundingRect().width() / 2; };
    prefs.style = DialStyle::classic;
    EXPECT_NEAR(radiusOf(DialView::dialMask(8, prefs)), 122, 0.01);
    prefs.style = DialStyle::bloom;
    EXPECT_NEAR(radiusOf(DialView::dialMask(8, prefs)), 113.46, 0.01);
    prefs.style = DialStyle::orbit;
    // Two or three bubbles of 31, twelve of about 20, and the hub.
    const QPainterPath three = DialView::dialMask(3, prefs);
    EXPECT_TRUE(three.contains(QPointF(230, 230 - 89 - 30.5)));
    EXPECT_FALSE(three.contains(QPointF(230, 230 - 89 - 31.5)));
    const QPainterPath twelve = DialView::dialMask(12, prefs);
    EXPECT_TRUE(twelve.contains(QPointF(230, 230 - 89 - 19.5)));
    EXPECT_FALSE(twelve.contains(QPointF(230, 230 - 89 - 21)));
    EXPECT_TRUE(twelve.contains(QPointF(230, 230 - 47)));
}

TEST(DialView, ReducedMotionFadesQuicklyInsteadOfTurning)
{
    for (const bool reduce : {true, false}) {
        DialModel model;
        model.setDial(dialOf(8));
        DialView view(model, false);
        Prefs prefs;
        prefs.motion = DialMotion::turn;
        view.setPrefs(prefs);
        view.setReduceMotion(reduce);
        EXPECT_EQ(view.appearMotion(), reduce ? DialMotion::fade : DialMotion::turn);
        QElapsedTimer clock;
        clock.start();
        model.setVisible(true);
        EXPECT_TRUE(view.animating());
        // The fade takes 0.16 s and the turning spring 0.6 s; the wait is generous so that a
        // busy machine can't make the test fail, yet the spring is still running well inside it.
        if (reduce) {
            (void)QTest::qWaitFor([&] { return !view.animating(); }, 5000);
            ASSERT_FALSE(view.animating());
        } else {
            QTest::qWait(100);
            EXPECT_TRUE(view.animating() || clock.elapsed() >= 600) << "turning";
        }
    }
}

// The owner tells the view whether the desktop is dark; only the automatic mode follows it, and
// the parts kept from a frame drawn before the change are drawn again.
TEST(DialView, TheDesktopsDarknessDecidesOnlyTheAutomaticMode)
{
    struct Case {
        DialMode mode;
        bool desktopDark;
        bool light;
    };
    for (const Case c : {Case{DialMode::automatic, true, false}, Case{DialMode::automatic, false, true},
                         Case{DialMode::light, true, true}, Case{DialMode::dark, false, false}}) {
        SCOPED_TRACE(std::to_string(int(c.mode)) + (c.desktopDark ? " on a dark desktop" : " on a light one"));
        Prefs prefs;
        prefs.mode = c.mode;
        DialModel model;
        model.setDial(dialOf(8));
        model.setVisible(true);
        DialView view(model, false);
        view.setPrefs(prefs);
        view.resize(view.sizeHint());
        view.setDesktopDark(!c.desktopDark);
        (void)draw(view);
        view.setDesktopDark(c.desktopDark);
        const QImage image = draw(view);
        // The hub below its centre text.
        EXPECT_TRUE(near(image.pixelColor(at(35, pi)), c.light ? QColor(Qt::white) : darkRaised(), 20));

        DialModel freshModel;
        freshModel.setDial(dialOf(8));
        freshModel.setVisible(true);
        DialView fresh(freshModel, false);
        fresh.setDesktopDark(c.desktopDark);
        fresh.setPrefs(prefs);
        fresh.resize(fresh.sizeHint());
        EXPECT_EQ(image, draw(fresh));
    }
}
