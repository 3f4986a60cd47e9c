/*
 * Drives the annotation view with simulated mouse and keyboard input, then checks the marks it
 * holds and the pixels it produces. A test opens the view on a white picture, picks a tool and
 * perhaps a colour, and drags on the canvas. Save and Copy only hand over a job and close; the
 * output exists after runWork(), so file and clipboard checks come after that call. Canvas
 * positions are in points, and one point is 1.2 pixels of the 800 × 600 picture.
 */
#include "EditorFixture.h"

#include "editors/AnnotateView.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

class AnnotateViewTest : public EditorTest {
protected:
    // An 800 × 600 white picture, shown at 666.67 × 500 (5/6 of a pixel per point).
    AnnotateView* open()
    {
        url = picture("shot.png", {800, 600});
        // The preview has half the picture's width and height, so a result of 800 × 600 can't
        // simply be the preview with marks on it.
        QImage preview(400, 300, QImage::Format_RGB32);
        preview.fill(Qt::white);
        return show(new AnnotateView(url, preview, {800, 600}, hooks()));
    }
    void chooseTool(AnnotateView* view, Mark::Tool tool)
    {
        // Uses the enumerator's value as the segment index, so the order of Mark::Tool and of the
        // picker's segments must agree.
        QTest::mouseClick(view->toolPicker()->segment(int(tool)), Qt::LeftButton);
    }
    void chooseColour(AnnotateView* view, int place) { QTest::mouseClick(view->swatches()[place], Qt::LeftButton); }

    QString url;
};

// Compares channel by channel, limit included, to allow for blended edges. White and the blue
// #2F6FE0 differ by 208 in red, so they still count as different.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(AnnotateCanvasSize, FitsTheBoxAndEnlargesSmallPictures)
{
    // The width decides here: 100 × 50 grows 7.6 times to 760 × 380. For 4000 × 3000 the height
    // decides: 3000 shrinks to 500, a sixth, which makes the width 666.667.
    EXPECT_EQ(annotateCanvasSize({100, 50}), QSizeF(760, 380));
    EXPECT_NEAR(annotateCanvasSize({4000, 3000}).width(), 666.667, 1e-3);
    // Positions become fractions of the size, held between 0 and 1: -5 gives 0, and 900 / 100 = 9
    // gives 1.
    EXPECT_EQ(unitPoint({-5, 900}, {100, 100}), QPointF(0, 1));
}

TEST_F(AnnotateViewTest, MarksDrawnWithTheMouseAreSavedOnTheRightPixels)
{
    AnnotateView* view = open();
    EXPECT_FALSE(view->undoButton()->isEnabled());
    EXPECT_FALSE(view->copyButton()->isEnabled());
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
    EXPECT_FALSE(view->wordsField()->isVisible());

    // No colour has been chosen yet, so this mark takes the starting one, which the check on the
    // first mark's colour relies on.
    drag(view->canvas(), {{50, 50}, {100, 70}, {150, 80}}); // an arrow, the first tool
    chooseTool(view, Mark::Tool::box);
    chooseColour(view, 3); // blue
    drag(view->canvas(), {{100, 100}, {200, 200}, {300, 250}});
    chooseTool(view, Mark::Tool::pen);
    chooseColour(view, 2); // green
    drag(view->canvas(), {{400, 300}, {450, 300}, {500, 300}});
    chooseTool(view, Mark::Tool::text);
    ASSERT_TRUE(view->wordsField()->isVisible());
    QTest::keyClicks(view->wordsField(), "Look");
    QTest::mouseClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, {200, 400});
    QTest::mouseClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, {300, 420}); // the same words again
    ASSERT_EQ(view->marks().size(), 5);
    EXPECT_EQ(view->marks()[3].text, QStringLiteral("Look"));
    EXPECT_EQ(view->marks()[0].colour, QStringLiteral("#E5341A")); // earlier marks keep their colour
    EXPECT_EQ(view->marks()[1].colour, QStringLiteral("#2F6FE0"));
    // The pen keeps points along the way, not just the two ends of the drag.
    EXPECT_GT(view->marks()[2].points.size(), 2);

    // Both ways of undoing take one mark each: five become three, which removes the two texts and
    // leaves the pen stroke last.
    QTest::keyClick(view->canvas(), Qt::Key_Z, Qt::ControlModifier);
    QTest::mouseClick(view->undoButton(), Qt::LeftButton);
    ASSERT_EQ(view->marks().size(), 3);
    EXPECT_EQ(view->marks().last().tool, Mark::Tool::pen);

    QTest::mouseClick(view->buttons()->saveButton(), Qt::LeftButton);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    // The window goes before the job runs, so the job has to carry what it needs with it.
    window.reset();
    const JobResult result = runWork();
    ASSERT_EQ(result.outputs.size(), 1) << str(result.failures.join("; "));
    EXPECT_EQ(QFileInfo(result.outputs.first()).fileName(), QStringLiteral("shot annotated.png"));
    const QImage saved(result.outputs.first());
    ASSERT_EQ(saved.size(), QSize(800, 600));
    // The box from (100, 100) to (300, 250) points is (120, 120) to (360, 300) pixels.
    EXPECT_TRUE(near(saved.pixelColor(120, 210), QColor(0x2F, 0x6F, 0xE0))) << str(saved.pixelColor(120, 210).name());
    // Lies inside the blue box, which must be an outline and not a filled shape.
    EXPECT_TRUE(near(saved.pixelColor(240, 210), Qt::white));
    // The middle of the green stroke: (450, 300) points times 1.2 is (540, 360) pixels.
    EXPECT_TRUE(near(saved.pixelColor(540, 360), QColor(0x2E, 0x9A, 0x74))) << str(saved.pixelColor(540, 360).name());
    // The undone texts left the picture white where they stood.
    for (int x = 240; x < 330; x += 3) EXPECT_TRUE(near(saved.pixelColor(x, 480), Qt::white)) << x;
}

// The circle tool draws an outline, and its icon is one: clear in the middle, inked on the ring.
TEST_F(AnnotateViewTest, TheCircleToolsIconIsAnOutline)
{
    AnnotateView* view = open();
    const QImage icon = view->toolPicker()->segment(int(Mark::Tool::circle))->icon().pixmap(18, 18).toImage();
    ASSERT_FALSE(icon.isNull());
    // Allows a faint trace of alpha in the centre, where a filled disc would be opaque.
    EXPECT_LT(icon.pixelColor(icon.rect().center()).alpha(), 40) << "no filled disc";
    int inked = 0;
    for (int x = 0; x < icon.width(); ++x) inked += icon.pixelColor(x, icon.height() / 2).alpha() > 128;
    EXPECT_GE(inked, 2) << "the ring crosses the middle row twice";
}

TEST_F(AnnotateViewTest, ClicksAndShortDragsMakeNoShapeButThePenKeepsADot)
{
    AnnotateView* view = open();
    struct Case {
        Mark::Tool tool;
        QPoint to;
        int marks;
    };
    const QPoint from(200, 200);
    // The limit is on the length of the drag, not on either axis: 4 points sideways make no box
    // and 5 do, while (2, 2) is 2.83 points and makes no circle but (3, 3) does. The pen has no
    // such limit.
    const Case cases[] = {
        {Mark::Tool::box, from, 0},
        {Mark::Tool::box, from + QPoint(4, 0), 0},
        {Mark::Tool::box, from + QPoint(5, 0), 1},
        {Mark::Tool::circle, from + QPoint(2, 2), 0},
        {Mark::Tool::circle, from + QPoint(3, 3), 1}, // 4.24 points
        {Mark::Tool::arrow, from, 0},
        {Mark::Tool::pen, from, 1},
    };
    for (const Case& c : cases) {
        // Marks pile up in the same view from case to case, so each case counts only what it
        // added.
        const auto before = view->marks().size();
        chooseTool(view, c.tool);
        if (c.to == from)
            QTest::mouseClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, from);
        else
            drag(view->canvas(), {from, c.to});
        EXPECT_EQ(view->marks().size() - before, c.marks) << int(c.tool) << " to " << c.to.x();
        // The mark being drawn must be gone after release, whether it was kept or dropped.
        EXPECT_FALSE(view->live().has_value());
    }

    // Past the edge the points stay on it.
    chooseTool(view, Mark::Tool::arrow);
    // The canvas is about 666.67 × 500 points, so (900, 700) lies beyond both edges and ends at
    // the corner (1, 1).
    drag(view->canvas(), {{600, 450}, {700, 480}, {900, 700}});
    EXPECT_EQ(view->marks().last().points.last(), QPointF(1, 1));

    // Words of blanks only place nothing.
    chooseTool(view, Mark::Tool::text);
    view->wordsField()->setText(QStringLiteral(" \t "));
    const auto before = view->marks().size();
    QTest::mouseClick(view->canvas(), Qt::LeftButton, Qt::NoModifier, from);
    EXPECT_EQ(view->marks().size(), before);
}

TEST_F(AnnotateViewTest, CopyPicturePutsTheFullSizePngOnTheClipboard)
{
    AnnotateView* view = open();
    chooseTool(view, Mark::Tool::box);
    drag(view->canvas(), {{100, 100}, {300, 250}});
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    const JobResult result = runWork();
    EXPECT_EQ(result.note, QStringLiteral("Picture copied"));
    EXPECT_TRUE(result.outputs.isEmpty());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data && data->hasFormat("image/png"));
    const QImage copied = QImage::fromData(data->data("image/png"), "PNG");
    ASSERT_EQ(copied.size(), QSize(800, 600));
    // The left edge of the box, 100 points or 120 pixels across, in the starting colour #E5341A.
    EXPECT_TRUE(near(copied.pixelColor(120, 210), QColor(0xE5, 0x34, 0x1A)));
    // Copying writes no file beside the picture.
    EXPECT_EQ(files(), QStringList({"shot.png"}));
}

TEST_F(AnnotateViewTest, ACopyThatCantBeDrawnLeavesTheClipboardAlone)
{
    AnnotateView* view = open();
    drag(view->canvas(), {{100, 100}, {300, 250}});
    // Set before the click, so this text survives only if neither the click nor the failed job
    // touches the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(view->copyButton(), Qt::LeftButton);
    // Removed between the click and the run: the job reads the picture only when it runs, and so
    // reports the failure itself.
    QFile::remove(url);
    const JobResult result = runWork();
    EXPECT_EQ(result.failures, QStringList({"This file can't be read"}));
    EXPECT_FALSE(result.note.has_value());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

} // namespace

namespace {

// A mark is drawn first, so there is something to save, yet cancelling must close once and hand
// over no job.
TEST_F(AnnotateViewTest, CancelClosesAndPlacesNothing)
{
    AnnotateView* view = open();
    drag(view->canvas(), {{100, 100}, {300, 250}});
    QTest::mouseClick(view->buttons()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(log.closes, 1);
    EXPECT_TRUE(log.works.isEmpty());
    EXPECT_EQ(files(), QStringList({"shot.png"}));
}

} // namespace
