/*
 * Checks cropping in two layers: the geometry functions on bare numbers, then the editor through
 * simulated mouse, keys and saves. A crop rectangle is held in fractions of the picture, 0 to 1 on
 * each axis, so a ratio meant in pixels has to be corrected by the picture's own shape. Choosing a
 * shape or dragging on the stage changes view->area(); saving hands a job with that area to the
 * fixture's hooks, and runWork produces the file. Video goes through the same view, without the
 * straighten slider.
 */
#include "EditorFixture.h"

#include "core/Colour.h"
#include "editors/CropView.h"
#include "platform/media/MediaProbe.h"
#include "support/MediaClips.h"

#include <QLabel>
#include <QSlider>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

// The fractions come out of divisions by ratios and picture sizes, so they are compared within
// 1e-9 and not bit for bit.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

TEST(CropGeometry, RatiosGiveTheLargestCentredFrame)
{
    const QSize photo(4000, 3000);
    struct Case {
        double ratio;
        QRectF expected;
        const char* size;
    };
    // For ratio 1 the height is the limit: 3000 / 4000 = 0.75 wide, leaving (1 - 0.75) / 2 = 0.125
    // at the left. For 9:16 the width is 3000 * 9 / 16 = 1687.5, which is 0.421875 of 4000 and is
    // shown rounded to 1688.
    const Case cases[] = {
        {1, {0.125, 0, 0.75, 1}, "3000 × 3000"},
        {16.0 / 9, {0, 0.125, 1, 0.75}, "4000 × 2250"},
        {9.0 / 16, {0.2890625, 0, 0.421875, 1}, "1688 × 3000"},
        {4.0 / 3, {0, 0, 1, 1}, "4000 × 3000"},
    };
    for (const Case& c : cases) {
        // The small, off-centre start frame has no effect on the result.
        const QRectF rect = applyCropRatio({0.1, 0.1, 0.3, 0.3}, c.ratio, photo);
        expectRect(rect, c.expected);
        EXPECT_EQ(cropSizeText(rect, photo), QString::fromUtf8(c.size));
    }
    // Ratio 0 stands for a free shape and leaves the frame as it was.
    expectRect(applyCropRatio({0.1, 0.2, 0.3, 0.4}, 0, photo), {0.1, 0.2, 0.3, 0.4});
    // The height stops this picture at 440, and 440 * 4 / 3 = 586.667. The wider one below is
    // stopped by its width at 680.
    EXPECT_NEAR(cropDisplaySize(photo).width(), 586.667, 1e-3);
    EXPECT_EQ(cropDisplaySize({1920, 1080}), QSizeF(680, 382.5));
}

TEST(CropGeometry, DragsStayInsideThePictureAndAboveTheSmallestSide)
{
    const QRectF start(0.2, 0.2, 0.5, 0.5);
    // A frame half as wide as the picture can start no further right than 0.5 and no higher than
    // 0; its size stays.
    expectRect(moveCrop(start, 0.9, -0.9), {0.5, 0, 0.5, 0.5});
    // Over the opposite corner: the smallest side; out of the picture: its edge.
    expectRect(dragCropCorner(true, true, start, -0.9, -0.9, 0, 4, 3), {0.2, 0.2, 0.04, 0.04});
    // The two flags pick the corner: true, true is the lower right one, false, false the upper
    // left. Here the opposite corner at 0.7, 0.7 stays put.
    expectRect(dragCropCorner(false, false, start, -0.9, -0.9, 0, 4, 3), {0, 0, 0.7, 0.7});
    // A fixed shape follows the width only, and stops the height at the edge by the width.
    expectRect(dragCropCorner(true, true, {0, 0, 0.75, 1}, 0, -0.3, 1, 4, 3), {0, 0, 0.75, 1});
    // The width would become 0.9, and a square then needs a height of 0.9 * 4 / 3 = 1.2. The
    // height stops at 1, which brings the width back to 0.75.
    expectRect(dragCropCorner(true, true, {0, 0, 0.5, 0.5}, 0.4, 0, 1, 4, 3), {0, 0, 0.75, 1});
}

class CropViewTest : public EditorTest {
protected:
    // size is the full picture, which the shown numbers are based on; the preview is a copy scaled
    // to at most 400 on a side.
    CropView* open(QSize size, const QString& url = {}, bool video = false)
    {
        QImage preview(size.scaled(400, 400, Qt::KeepAspectRatio), QImage::Format_RGB32);
        preview.fill(Qt::darkCyan);
        return show(new CropView(url, preview, size, video, hooks()));
    }
};

TEST_F(CropViewTest, ACornerDraggedWithARatioChosenKeepsTheRatio)
{
    CropView* view = open({4000, 3000});
    // 586.667 is rounded to 587, and the extra 20 gives 10 pixels at each edge.
    EXPECT_EQ(view->stage()->size(), QSize(587, 440) + QSize(20, 20)) << "the picture and room for the handles";
    EXPECT_EQ(view->sizeText(), QStringLiteral("4000 × 3000"));
    QTest::mouseClick(view->shapePicker()->segment(1), Qt::LeftButton);
    EXPECT_EQ(view->sizeText(), QStringLiteral("3000 × 3000"));

    // Corner 3 is the lower right one; one pixel back puts the press just inside the picture.
    const QPoint corner = view->stage()->cornerPoint(3).toPoint() - QPoint(1, 1);
    drag(view->stage(), {corner, corner + QPoint(-40, 10), corner + QPoint(-100, -30)});
    const QRectF rect = view->area().rect;
    EXPECT_LT(rect.width(), 0.75);
    // Multiplied back to pixels, since equal fractions of a 4:3 picture don't make a square.
    EXPECT_NEAR(rect.width() * 4000, rect.height() * 3000, 1e-6);
    EXPECT_DOUBLE_EQ(rect.left(), 0.125); // the opposite corner stays
    EXPECT_DOUBLE_EQ(rect.top(), 0);
    // Choosing the shown shape again keeps the dragged frame.
    QTest::mouseClick(view->shapePicker()->segment(1), Qt::LeftButton);
    expectRect(view->area().rect, rect);

    // A vertical drag alone changes nothing at a fixed shape.
    const QRectF before = view->area().rect;
    // Read again, because the first drag moved the corner.
    const QPoint again = view->stage()->cornerPoint(3).toPoint() - QPoint(1, 1);
    drag(view->stage(), {again, again + QPoint(0, -60)});
    expectRect(view->area().rect, before);
}

// On a frame that takes the whole picture, each corner's handle is drawn whole, also the half
// that lies outside the picture.
TEST_F(CropViewTest, TheCornerHandlesAreWholeCircles)
{
    CropView* view = open({4000, 3000});
    const QImage shot = view->stage()->grab().toImage();
    const QColor handle = brandColour();
    for (int i = 0; i < 4; ++i) {
        const QPointF corner = view->stage()->cornerPoint(i);
        // Odd corners are on the right, so outwards means 5 pixels to the right for them and to
        // the left for the others, well within the 10 pixel margin.
        const QPoint outside = (corner + QPointF(i % 2 ? 5 : -5, 0)).toPoint();
        ASSERT_TRUE(shot.rect().contains(outside)) << i;
        const QColor seen = shot.pixelColor(outside);
        EXPECT_LE(std::abs(seen.red() - handle.red()) + std::abs(seen.green() - handle.green()) +
                      std::abs(seen.blue() - handle.blue()),
                  30)
            << "corner " << i << " shows " << seen.name().toStdString();
    }
}

TEST_F(CropViewTest, TheFrameMovesWholeAndStopsAtTheEdge)
{
    CropView* view = open({4000, 3000});
    QTest::mouseClick(view->shapePicker()->segment(3), Qt::LeftButton); // 16:9
    const QRectF before = view->area().rect;
    const QPoint middle = view->stage()->frameRect().center().toPoint();
    // The frame has 0.125 of the height free below it, so both steps overshoot. Its height must
    // survive being pushed against the edge.
    drag(view->stage(), {middle, middle + QPoint(0, 300), middle + QPoint(0, 900)});
    EXPECT_DOUBLE_EQ(view->area().rect.height(), before.height());
    EXPECT_DOUBLE_EQ(view->area().rect.bottom(), 1);
    // Choosing another shape afterwards keeps nothing of the move but the angle.
    QTest::mouseClick(view->shapePicker()->segment(0), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->area().rect.bottom(), 1);
}

TEST_F(CropViewTest, StraightenedCropSavesThePictureAsShownEvenAfterTheWindowIsGone)
{
    const QString url = picture("p.jpg", {400, 300}, Qt::red);
    CropView* view = open({400, 300}, url);
    view->straightenSlider()->setFocus();
    // Each Page Up turns the picture by one degree.
    for (int i = 0; i < 3; ++i) QTest::keyClick(view->straightenSlider(), Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(view->area().degrees, 3.0);
    bool shown = false;
    for (QLabel* label : view->findChildren<QLabel*>()) shown |= label->text() == QStringLiteral("3.0°");
    EXPECT_TRUE(shown);
    QTest::mouseClick(view->shapePicker()->segment(1), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view->area().degrees, 3.0); // a ratio keeps the angle
    // A copy by value, because the view is gone by the time the result is checked.
    const CropArea chosen = view->area();

    QTest::mouseClick(view->buttons()->saveButton(), Qt::LeftButton);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    window.reset(); // the window and its editor are gone before the job runs
    const JobResult result = runWork();
    ASSERT_EQ(result.outputs.size(), 1) << str(result.failures.join("; "));
    EXPECT_EQ(QFileInfo(result.outputs.first()).fileName(), QStringLiteral("p cropped.jpg"));
    EXPECT_EQ(QImage(result.outputs.first()).size(), croppedSize({400, 300}, chosen.rect));
    EXPECT_GT(result.before, 0);
    EXPECT_GT(result.after, 0);
}

TEST_F(CropViewTest, AFailedCropComesBackAsTheJobsOnlyFailure)
{
    // No file is made at this path. The editor still opens, as its picture is passed in, and it is
    // the job that fails.
    CropView* view = open({400, 300}, file("gone.jpg"));
    QTest::keyClick(view->shapePicker()->segment(0), Qt::Key_Return);
    const JobResult result = runWork();
    EXPECT_TRUE(result.outputs.isEmpty());
    EXPECT_EQ(result.failures, QStringList({"This file can't be read"}));
    EXPECT_EQ(result.before, 0);
}

TEST_F(CropViewTest, AVideoCropHasNoStraighteningAndEvenSides)
{
    const QString clip = makeClip(file("clip.mp4"), clipWith([](ClipSpec& c) {
                                      c.seconds = 1;
                                      c.width = 320;
                                      c.height = 180;
                                  }));
    CropView* view = open({320, 180}, clip, true);
    // Null for video, so code that uses the slider has to test the pointer.
    EXPECT_EQ(view->straightenSlider(), nullptr);
    QTest::mouseClick(view->shapePicker()->segment(1), Qt::LeftButton);
    const QPoint corner = view->stage()->cornerPoint(0).toPoint() + QPoint(1, 1);
    // The shape stays square, so this purely sideways drag shrinks the height too, to a side that
    // need not be even in video pixels.
    drag(view->stage(), {corner, corner + QPoint(37, 0)});
    QTest::keyClick(view->shapePicker()->segment(1), Qt::Key_Return);
    const JobResult result = runWork();
    ASSERT_EQ(result.outputs.size(), 1) << str(result.failures.join("; "));
    EXPECT_EQ(QFileInfo(result.outputs.first()).fileName(), QStringLiteral("clip cropped.mp4"));
    const auto info = platform::probeMedia(result.outputs.first());
    ASSERT_TRUE(info && info->video);
    // The usual 4:2:0 video keeps one colour sample for two by two pixels, hence even sides.
    // Evening out each side may leave the two slightly apart, which the tolerance of 2 below
    // allows.
    EXPECT_EQ(info->video->width % 2, 0);
    EXPECT_EQ(info->video->height % 2, 0);
    // The undragged square would be 180 wide, so a smaller width proves that the drag reached the
    // job.
    EXPECT_LT(info->video->width, 180);
    EXPECT_NEAR(info->video->width, info->video->height, 2);
}

TEST_F(CropViewTest, EscapeClosesAndPlacesNothing)
{
    CropView* view = open({400, 300}, picture("p.jpg", {40, 30}));
    QTest::keyClick(view->stage(), Qt::Key_Escape);
    EXPECT_EQ(log.closes, 1);
    EXPECT_TRUE(log.works.isEmpty());
    EXPECT_EQ(files(), QStringList({"p.jpg"}));
}

// Closed on the press, the window would hand the keyboard on before the release: a tool that sends
// the release to the window it named leaves Esc held down in the server. A press alone still closes.
TEST_F(CropViewTest, EscapeClosesWhenLetGoOrAMomentAfterAPressAlone)
{
    CropView* view = open({400, 300}, picture("p.jpg", {40, 30}));
    QTest::keyPress(view->stage(), Qt::Key_Escape);
    QTest::keyPress(view->stage(), Qt::Key_Escape); // held: the key repeats
    EXPECT_EQ(log.closes, 0) << "closed while the key was down";
    QTest::keyRelease(view->stage(), Qt::Key_Escape);
    EXPECT_EQ(log.closes, 1);
    // Waits past the timer that serves a press without a release; it must not fire once the
    // release has closed the view.
    QTest::qWait(kEscapeReleaseWaitMs + 100);
    EXPECT_EQ(log.closes, 1) << "closed again";

    CropView* other = open({400, 300}, picture("q.jpg", {40, 30}));
    QTest::keyPress(other->stage(), Qt::Key_Escape);
    // The count goes on from the first view, so 1 means the second is still open and 2 that it has
    // closed.
    EXPECT_EQ(log.closes, 1);
    (void)QTest::qWaitFor([&] { return log.closes == 2; }, kEscapeReleaseWaitMs + 1000);
    // The wait's own result is dropped because this check reports a timeout.
    ASSERT_EQ(log.closes, 2);
    EXPECT_TRUE(log.works.isEmpty());
}

} // namespace
