/*
 * Checks how a chosen percentage or a typed width becomes a picture size, and how the resize sheet
 * saves with it. The first tests call the parsing and rounding functions directly; the view tests
 * then reach the same rules through the segments and the width field, reading the size text and
 * the save button. A save is recorded in log and does its work in runWork(), so refusals show as
 * an empty log.works. The size given to the view serves the display, while each saved picture is
 * scaled from its own size.
 */
#include "EditorFixture.h"

#include "editors/ResizeView.h"

#include <QLabel>
#include <QLineEdit>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

// One row of the table. A percent of 0 means that the typed width decides, and an empty expected
// value means that the choice is refused.
struct TargetCase {
    double percent;
    const char* width;
    QSize original;
    std::optional<ResizeTarget> expected;
};

TEST(ResizeTarget, ReadsTheChoiceAndRefusesWhatNoPictureCanBe)
{
    const QSize photo(3000, 2000);
    // The cap of 12000 holds for both sides. A 100 × 10000 picture at width 200 would be 20000
    // high and is refused; at width 120 it is exactly 12000 high and passes.
    const TargetCase cases[] = {
        {25, "", photo, ResizeTarget::percent(25)},
        {50, "800", photo, ResizeTarget::percent(50)}, // a percentage wins over a typed width
        {0, "800", photo, ResizeTarget::width(800)},
        {0, "+800", photo, ResizeTarget::width(800)},
        {0, "12000", photo, ResizeTarget::width(12000)}, // enlarging to the cap is allowed
        {0, " 800", photo, std::nullopt},
        {0, "800px", photo, std::nullopt},
        {0, "0", photo, std::nullopt},
        {0, "-800", photo, std::nullopt},
        {0, "12001", photo, std::nullopt},
        {0, "", photo, std::nullopt},
        {0, "+", photo, std::nullopt},
        {0, "99999999999999999999", photo, std::nullopt},
        // A narrow, tall picture: its width is in range but its height would pass the cap.
        {0, "200", QSize(100, 10000), std::nullopt},
        {0, "120", QSize(100, 10000), ResizeTarget::width(120)},
    };
    for (const TargetCase& c : cases)
        EXPECT_EQ(resizeTarget(c.percent, QString::fromUtf8(c.width), c.original), c.expected)
            << c.percent << " '" << c.width << "' " << c.original.width() << "x" << c.original.height();
    // The smallest 64-bit value still parses, and one past the largest gives no number instead of
    // wrapping round.
    EXPECT_EQ(wholeNumber("-9223372036854775808"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(wholeNumber("9223372036854775808"), std::nullopt);
}

TEST(ResizeSizes, RoundLikeTheEngineAndKeepOnePixel)
{
    // 1001 × 2000 / 3000 is 667.33, shown as 667. On the next line a quarter of one pixel would
    // round to 0 and is raised to 1.
    EXPECT_EQ(resizedSizeText({3000, 2000}, ResizeTarget::width(1001)), QStringLiteral("1001 × 667"));
    EXPECT_EQ(resizedSizeText({1, 1}, ResizeTarget::percent(25)), QStringLiteral("1 × 1"));
    EXPECT_EQ(resizedSizeText({1, 1}, std::nullopt), std::nullopt);
}

class ResizeViewTest : public EditorTest {};

TEST_F(ResizeViewTest, SegmentsAndTypedWidthShowTheNewSizeAndGateSave)
{
    // The file is only 30 × 20; the sizes shown come from the 3000 × 2000 passed in. 1500 × 1000
    // is the 50 percent the view starts with.
    auto* view = show(new ResizeView({picture("a.png", {30, 20})}, QSize(3000, 2000), hooks()));
    EXPECT_EQ(view->newSizeText(), QStringLiteral("1500 × 1000"));
    EXPECT_FALSE(view->widthField()->isVisible());
    // Segments 0, 1 and 2 stand for 25, 50 and 75 percent, and segment 3 shows the width field.
    QTest::mouseClick(view->sizePicker()->segment(0), Qt::LeftButton);
    EXPECT_EQ(view->newSizeText(), QStringLiteral("750 × 500"));

    QTest::mouseClick(view->sizePicker()->segment(3), Qt::LeftButton);
    ASSERT_TRUE(view->widthField()->isVisible());
    EXPECT_EQ(view->widthText(), QStringLiteral("1500")); // half the width, filled when shown
    // The field comes up filled, and typed keys would be added to that text.
    view->widthField()->clear();
    QTest::keyClicks(view->widthField(), "1001");
    EXPECT_EQ(view->newSizeText(), QStringLiteral("1001 × 667"));

    view->widthField()->clear();
    QTest::keyClicks(view->widthField(), "12001");
    EXPECT_EQ(view->newSizeText(), QStringLiteral("–"));
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
    // Return must respect the disabled save button: no work is handed over and the sheet stays
    // open.
    QTest::keyClick(view->widthField(), Qt::Key_Return);
    EXPECT_TRUE(log.works.isEmpty());
    EXPECT_EQ(log.closes, 0);

    // Back to a percentage: the typed text stays but no longer counts.
    QTest::mouseClick(view->sizePicker()->segment(2), Qt::LeftButton);
    EXPECT_EQ(view->newSizeText(), QStringLiteral("2250 × 1500"));
    EXPECT_TRUE(view->buttons()->saveButton()->isEnabled());
}

TEST_F(ResizeViewTest, ReturnSavesEveryPictureUnderItsOwnSizeAfterTheWindowCloses)
{
    const QStringList urls{picture("a.jpg", {400, 200}), picture("b.png", {300, 300}), picture("c.jpg", {101, 50})};
    auto* view = show(new ResizeView(urls, QSize(400, 200), hooks()));
    QTest::mouseClick(view->sizePicker()->segment(3), Qt::LeftButton);
    view->widthField()->clear();
    // One width for all three: 400 × 200 becomes 200 × 100, 300 × 300 becomes 200 × 200, and 101 ×
    // 50 grows to 200 × 99, as 50 × 200 / 101 is 99.01.
    QTest::keyClicks(view->widthField(), "+200");
    QTest::keyClick(view->widthField(), Qt::Key_Return);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));

    const JobResult result = runWork();
    EXPECT_TRUE(result.failures.isEmpty()) << str(result.failures.join("; "));
    // Each copy carries its own final size in its name, and the originals stay beside them.
    EXPECT_EQ(files(), QStringList({"a 200x100.jpg", "a.jpg", "b 200x200.png", "b.png", "c 200x99.jpg", "c.jpg"}));
    EXPECT_EQ(QImage(file("c 200x99.jpg")).size(), QSize(200, 99));
    EXPECT_GT(result.before, 0);
    EXPECT_GT(result.after, 0);
}

TEST_F(ResizeViewTest, EscapeClosesWithoutWorkAndOneFailedPictureLeavesTheOthers)
{
    const QStringList urls{picture("a.png", {40, 20}), file("missing.png"), picture("c.png", {40, 20})};
    auto* view = show(new ResizeView(urls, QSize(40, 20), hooks()));
    // The key goes to a segment and not to the view, so Escape has to work while a child has the
    // focus.
    QTest::keyClick(view->sizePicker()->segment(1), Qt::Key_Escape);
    EXPECT_EQ(log.closes, 1);
    EXPECT_TRUE(log.works.isEmpty());

    // The hooks only record the close, so the view is still there to save from.
    view->save();
    const JobResult result = runWork();
    // The missing file stands in the middle: two outputs show that the work went on to the third
    // picture after the failure.
    EXPECT_EQ(result.outputs.size(), 2);
    EXPECT_EQ(result.failures, QStringList({"This file can't be read"}));
}

TEST_F(ResizeViewTest, NamesHowManyPicturesTheSizeIsShownFor)
{
    // None of these files is created; the count comes from the list alone.
    auto* view = show(new ResizeView({file("a"), file("b"), file("c")}, QSize(40, 20), hooks()));
    bool found = false;
    for (QLabel* label : view->findChildren<QLabel*>()) found |= label->text() == "Shown for the first of 3 pictures";
    EXPECT_TRUE(found);
}

} // namespace
