/*
 * Checks how a pointer offset from the dial's centre becomes a slice or a chip, and how DialModel
 * turns a series of offsets into a selection and a knob angle. The table calls selectionAt with
 * the previous selection spelled out, so its rows don't depend on each other. The model carries
 * its selection and angle from one updateSelection to the next, so in those tests the order of the
 * moves matters. The expected values rest on a hub of radius 48, an outer edge at 214, and chips
 * on a circle of radius 170, spaced 56 apart along the arc.
 */
#include "dial/DialGeometry.h"
#include "dial/DialModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace kestrove;

namespace {

constexpr double pi = std::numbers::pi;

// The offset at radius r in direction theta (0 up, clockwise).
struct Polar {
    double r, theta;
    double x() const { return r * std::sin(theta); }
    // Negative because y grows downwards: theta 0 gives (0, -r), straight up, and a quarter turn
    // gives (r, 0), to the right.
    double y() const { return -r * std::cos(theta); }
};

std::optional<DialSelection> pick(const QList<int>& counts, const std::optional<DialSelection>& previous, Polar at)
{
    return selectionAt(counts, previous, at.x(), at.y());
}

// A selection without an option means the slice itself; chip() below adds the option's index,
// counted clockwise from 0.
DialSelection slice(int s)
{
    return {s, std::nullopt};
}
DialSelection chip(int s, int j)
{
    return {s, j};
}

// One number per slice, telling how many chips it has; the list's length is the number of slices.
const QList<int> eightPlain{0, 0, 0, 0, 0, 0, 0, 0};
const QList<int> eightFirstWithThree{3, 0, 0, 0, 0, 0, 0, 0};
// About 0.785 rad, so the border between slices 0 and 1 lies at half of it, 0.393.
const double step8 = 2 * pi / 8;

struct Case {
    const char* what;
    QList<int> counts;
    std::optional<DialSelection> previous;
    Polar at;
    std::optional<DialSelection> expected;
};

} // namespace

TEST(DialGeometry, SelectionAtFollowsTheRingTheChipsAndTheHysteresis)
{
    // Worked angles: 0.06 past the border is 0.453 rad, which slice 0 keeps at radius 110 but
    // loses to slice 1 at 90. Three chips sit at -0.329, 0 and 0.329 rad (56 / 170 = 0.329). With
    // 12 slices the border is at 0.262 rad, while the last of four chips sits at 1.5 * 0.329 =
    // 0.494, well inside slice 1's sector; that is why the chip is found only when slice 0 was
    // selected before.
    const Case cases[] = {
        {"no slices", {}, std::nullopt, {100, 0}, std::nullopt},
        {"straight up", eightPlain, std::nullopt, {100, 0}, slice(0)},
        {"straight right", eightPlain, std::nullopt, {100, pi / 2}, slice(2)},
        {"half a step rounds away from zero", eightPlain, std::nullopt, {100, step8 * 0.5}, slice(1)},
        {"just left of the top wraps to slice 0", eightPlain, std::nullopt, {100, 2 * pi - 0.1}, slice(0)},
        {"inside the hub", eightPlain, std::nullopt, {47.9, 0}, std::nullopt},
        {"the hub's edge counts", eightPlain, std::nullopt, {48, 0}, slice(0)},
        {"beyond the chips", eightPlain, std::nullopt, {214.1, 0}, std::nullopt},
        {"the outer edge counts", eightPlain, std::nullopt, {214, 0}, slice(0)},
        {"a slice holds past its border near the ring's edge",
         eightFirstWithThree,
         slice(0),
         {110, step8 * 0.5 + 0.06},
         slice(0)},
        {"but not deep in the ring", eightFirstWithThree, slice(0), {90, step8 * 0.5 + 0.06}, slice(1)},
        {"nor without a previous selection", eightFirstWithThree, std::nullopt, {110, step8 * 0.5 + 0.06}, slice(1)},
        {"nor for a slice without options", eightPlain, slice(0), {110, step8 * 0.5 + 0.06}, slice(1)},
        {"the middle chip", eightFirstWithThree, std::nullopt, {170, 0}, chip(0, 1)},
        {"from the selected slice out to its chip", eightFirstWithThree, slice(0), {170, 0}, chip(0, 1)},
        {"the first chip", eightFirstWithThree, std::nullopt, {170, -56.0 / 170}, chip(0, 0)},
        {"aiming at a chip before reaching it", eightFirstWithThree, std::nullopt, {130, 0}, slice(0)},
        {"past the last chip the slice under the pointer",
         eightFirstWithThree,
         slice(0),
         {170, 56.0 / 170 + 0.2},
         slice(1)},
        {"a slice without options out at the chips", eightPlain, std::nullopt, {180, pi / 2}, slice(2)},
        {"equal distances pick the lower chip", {2, 0, 0, 0, 0, 0, 0, 0}, std::nullopt, {170, 0}, chip(0, 0)},
        // 12 slices, slice 0 with four chips: the outer chip lies over slice 1's sector.
        {"a chip beyond its sector keeps its slice",
         {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         slice(0),
         {170, 1.5 * 56.0 / 170},
         chip(0, 3)},
        {"which needs the slice to be selected first",
         {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         std::nullopt,
         {170, 1.5 * 56.0 / 170},
         slice(1)},
        {"a stale previous slice beyond the dial is ignored", eightFirstWithThree, slice(11), {170, 0}, chip(0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pick(c.counts, c.previous, c.at), c.expected);
    }
}

TEST(DialGeometry, ChipsFanOutAboutTheirSlice)
{
    // The arguments are chip, chips, slice, slices. The angle is the slice's own plus (chip -
    // (chips - 1) / 2) * 56 / 170, so the first of two chips on slice 2 of 8 sits 28 / 170 before
    // a quarter turn.
    EXPECT_NEAR(optionAngle(0, 3, 0, 8), -56.0 / 170, 1e-12);
    EXPECT_NEAR(optionAngle(1, 3, 0, 8), 0, 1e-12);
    EXPECT_NEAR(optionAngle(2, 3, 0, 8), 56.0 / 170, 1e-12);
    EXPECT_NEAR(optionAngle(0, 2, 2, 8), pi / 2 - 28.0 / 170, 1e-12);
    EXPECT_NEAR(optionAngle(0, 1, 0, 0), 0, 1e-12); // no slices: no division by zero
}

namespace {

Dial dialWithOptions()
{
    Dial dial;
    dial.caption = QStringLiteral("Drop");
    // Eight slices, the first with three options: the same layout as eightFirstWithThree, so the
    // table's positions hold for the model too.
    for (int i = 0; i < 8; ++i) {
        DialSlice s;
        s.title = QStringLiteral("Slice %1").arg(i);
        s.symbol = QStringLiteral("trash");
        if (i == 0)
            s.options = {DialOption{QStringLiteral("A"), Action(), std::nullopt},
                         DialOption{QStringLiteral("B"), Action(), std::nullopt},
                         DialOption{QStringLiteral("C"), Action(), std::nullopt}};
        dial.slices.append(s);
    }
    return dial;
}

} // namespace

TEST(DialModel, PublishesOnlyRealChangesOfTheSelection)
{
    DialModel model;
    model.setDial(dialWithOptions());
    QSignalSpy changes(&model, &DialModel::selectionChanged);

    // The return value tells whether the selection changed, and must agree with the signal: the
    // three true answers here are the three signals counted at the end.
    EXPECT_TRUE(model.updateSelection(0, -100));
    EXPECT_EQ(model.selection(), slice(0));
    EXPECT_FALSE(model.updateSelection(10, -110)); // same slice
    EXPECT_TRUE(model.updateSelection(0, -170));
    EXPECT_EQ(model.selection(), chip(0, 1));
    EXPECT_FALSE(model.updateSelection(3, -172)); // same chip
    EXPECT_TRUE(model.updateSelection(0, -20));   // into the hub
    EXPECT_EQ(model.selection(), std::nullopt);
    EXPECT_FALSE(model.updateSelection(5, -5));
    EXPECT_EQ(changes.count(), 3);
}

TEST(DialModel, TheKnobCountsWholeTurnsAndRestsNearTheCentre)
{
    DialModel model;
    model.setDial(dialWithOptions());
    // Each step is an eighth of pi, far less than half a turn, so its direction is clear. The
    // angle adds up across the top instead of falling back to 0: three rounds end at 6 * pi.
    for (int turn = 0; turn < 3; ++turn)
        for (int i = 1; i <= 16; ++i) {
            const Polar at{100, i * pi / 8};
            model.updateSelection(at.x(), at.y());
        }
    EXPECT_NEAR(model.knobAngle(), 6 * pi, 1e-9);

    const double before = model.knobAngle();
    // Straight down, half a turn from where the knob points; if the distance from the centre were
    // ignored, it would swing round.
    model.updateSelection(0, 11); // within 12 points: the knob stays
    EXPECT_EQ(model.knobAngle(), before);
    const Polar tiny{100, 0.004}; // a move of 0.004 rad: it stays too
    model.updateSelection(tiny.x(), tiny.y());
    EXPECT_EQ(model.knobAngle(), before);
    // Straight left is a quarter turn anticlockwise or three quarters clockwise from the top; the
    // knob must take the smaller move, so its angle falls by pi / 2.
    model.updateSelection(-100, 0); // a quarter turn back, the short way: anticlockwise
    EXPECT_NEAR(model.knobAngle(), 6 * pi - pi / 2, 1e-9);
}
