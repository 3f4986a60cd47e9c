/*
 * Checks fitting videos under a chosen size at three depths: the plain calculations on tables of
 * numbers, the window's answer to presets and typing, and a real compression of generated clips.
 * The window tests build on EditorTest: its hooks record the work that saving hands over, and
 * runWork then runs that work in the fixture's private folders. Nothing is compressed until that
 * call, so the typing test needs no video at all.
 */
#include "EditorFixture.h"

#include "editors/FitView.h"
#include "support/MediaClips.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <limits>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

TEST(FitStart, HalfTheFileUpTo30MegabytesThen25)
{
    const std::pair<qint64, double> cases[] = {{100'000'000, 25}, {30'000'000, 15}, {30'000'001, 25},
                                               {3'000'000, 2},    {900'000, 1},     {5'000'000, 3}};
    for (const auto& [original, megabytes] : cases) EXPECT_DOUBLE_EQ(startingTarget(original), megabytes) << original;
}

TEST(FitEstimate, ThePlanOfTheFirstVideoOrWhyThereIsNone)
{
    // The length counts as much as the target: 25 megabytes over 60 seconds leave about 3.3
    // megabits a second, while 1 megabyte over 600 seconds leaves about 13 kilobits, too little
    // for a picture. A target above the file's own size is refused with a different line.
    const QSizeF hd(1920, 1080);
    struct Case {
        qint64 original;
        double megabytes, seconds;
        const char* line;
        bool savable;
    } cases[] = {
        {100'000'000, 25, 60, "About 1800 × 1012, instead of 1920 × 1080", true},
        {100'000'000, 10, 60, "About 1102 × 620, instead of 1920 × 1080", true},
        {100'000'000, 1, 600, "That's too small for this video", false},
        {100'000'000, 0, 60, "That's too small for this video", false},
        {100'000'000, -5, 60, "That's too small for this video", false},
        {60'000'000, 100, 60, "It's already under that size", false},
        {900'000, 1, 60, "It's already under that size", false},
        {100'000'000, 1e300, 60, "That's too small for this video", false}, // no target from it
        {100'000'000, std::numeric_limits<double>::infinity(), 60, "That's too small for this video", false},
    };
    for (const Case& c : cases) {
        const FitEstimate estimate = fitEstimate(c.original, c.megabytes, c.seconds, hd, 30);
        EXPECT_EQ(estimate.line, QString::fromUtf8(c.line)) << c.megabytes;
        EXPECT_EQ(estimate.savable, c.savable) << c.megabytes;
    }
    EXPECT_EQ(targetBytes(2.5), 2'500'000);
    EXPECT_EQ(targetBytes(std::nan("")), std::nullopt);
    // A megabyte is 1,000,000 bytes here, so this would be 9.3e18 bytes, beyond the largest qint64
    // of about 9.22e18. Such a number gives no target instead of overflowing.
    EXPECT_EQ(targetBytes(9.3e12), std::nullopt);
}

class FitViewTest : public EditorTest {};

TEST_F(FitViewTest, PresetsAndTheTypedSizeChangeTheEstimateAtOnce)
{
    // The file is never created: the estimate comes from the size, length and dimensions passed
    // in.
    auto* view = show(new FitView({file("a.mp4")}, 100'000'000, 60, {1920, 1080}, 30, hooks()));
    EXPECT_DOUBLE_EQ(view->megabytes(), 25);
    EXPECT_EQ(view->estimate()->text(), QStringLiteral("About 1800 × 1012, instead of 1920 × 1080"));
    EXPECT_TRUE(view->buttons()->saveButton()->isEnabled());
    QTest::mouseClick(view->presets()[0], Qt::LeftButton);
    EXPECT_EQ(view->field()->text(), QStringLiteral("10"));
    EXPECT_EQ(view->estimate()->text(), QStringLiteral("About 1102 × 620, instead of 1920 × 1080"));

    view->field()->selectAll();
    QTest::keyClicks(view->field(), "0");
    EXPECT_EQ(view->estimate()->text(), QStringLiteral("That's too small for this video"));
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
    // Return must respect the disabled button and hand over nothing.
    QTest::keyClick(view->field(), Qt::Key_Return);
    EXPECT_TRUE(log.works.isEmpty());
    view->field()->selectAll();
    QTest::keyClicks(view->field(), "99999999999999999999999");
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
    QTest::mouseClick(view->presets()[2], Qt::LeftButton);
    EXPECT_EQ(view->estimate()->text(), QStringLiteral("It's already under that size")); // not below the file
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
}

TEST_F(FitViewTest, EveryVideoIsFittedUnderTheTargetAndOneAlreadyUnderItFails)
{
    const auto big = [](ClipSpec& c) {
        c.seconds = 3;
        c.width = 640;
        c.height = 360;
        c.codecs = {"-b:v", "6M", "-preset", "medium"};
    };
    const QString first = makeClip(file("first.mp4"), clipWith(big));
    const QString small = makeClip(file("small.mp4"), clipWith([](ClipSpec& c) { c.seconds = 1; }));
    const QString third = makeClip(file("third.mp4"), clipWith(big));
    const qint64 original = QFileInfo(first).size();
    // Guards the test itself: an encoder may stay below the bit rate asked for, and the clip must
    // be over twice the 600,000 byte target for the fitting to mean anything.
    ASSERT_GT(original, 1'200'000);
    // The small clip stands in the middle to show that its failure doesn't keep the third from
    // being fitted. The size and length passed are those of the first.
    auto* view = show(new FitView({first, small, third}, original, 3, {640, 360}, 30, hooks()));
    view->field()->selectAll();
    // Written with the locale's own decimal sign, as a user would type it.
    QTest::keyClicks(view->field(), QLocale().toString(0.6));
    ASSERT_TRUE(view->buttons()->saveButton()->isEnabled()) << str(view->estimate()->text());
    QTest::keyClick(view->field(), Qt::Key_Return);
    const JobResult result = runWork();
    ASSERT_EQ(result.outputs, QStringList({file("first compressed.mp4"), file("third compressed.mp4")}))
        << str(result.failures.join(", "));
    EXPECT_EQ(result.failures, QStringList{"It's already under that size"});
    for (const QString& output : result.outputs) EXPECT_LE(QFileInfo(output).size(), 600'000) << str(output);
}

} // namespace
