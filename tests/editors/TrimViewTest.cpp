#include "EditorFixture.h"

#include "editors/Player.h"
#include "editors/TrimView.h"
#include "platform/media/MediaProbe.h"
#include "support/MediaClips.h"

#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

TEST(TrimSavable, NeedsATenthOfASecondAndLessThanTheWholeFile)
{
    struct Case {
        double from, to, duration;
        bool savable;
    } cases[] = {
        {0, 10, 10, false}, // the whole file
        {0, 9.9, 10, true},
        {0.1, 10, 10, true},
        {4, 4.2, 10, true},
        {4, 4.05, 10, false},
        {0.7, 0.7 + 0.1, 10, true}, // 0.09999999999999998 apart in doubles
        {65.3, 65.3 + 0.1, 120, true},
        {0, 0.1, 0.25, true},
    };
    for (const Case& c : cases) EXPECT_EQ(trimSavable(c.from, c.to, c.duration), c.savable) << c.from << " " << c.to;
}

class TrimViewTest : public EditorTest {
protected:
    // Drags a handle from its middle to a point of the strip.
    static void dragHandle(TrimView* view, bool start, double toX)
    {
        TrimStrip* strip = view->strip();
        const QRectF handle = start ? strip->startHandle() : strip->endHandle();
        drag(strip, {handle.center().toPoint(), QPoint(int(toX), 30)});
    }
};

TEST_F(TrimViewTest, TypedTimesAreClampedShownInTenthsAndSavedAtExactlyATenth)
{
    auto* view = show(new TrimView(file("long.mp4"), 120, true, hooks()));
    EXPECT_DOUBLE_EQ(view->to(), 120); // the whole file to begin with
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
    view->setFrom(65.3);
    view->setTo(70);
    EXPECT_EQ(view->rangeLabel()->text(), QStringLiteral("1:05.3 – 1:10.0"));
    EXPECT_EQ(view->lengthLabel()->text(), QStringLiteral("0:04.7"));

    view->setTo(10); // before the start: a tenth after it
    EXPECT_DOUBLE_EQ(view->to(), 65.3 + 0.1);
    EXPECT_TRUE(view->buttons()->saveButton()->isEnabled());
    view->setFrom(200); // past the end: a tenth before the end handle
    EXPECT_DOUBLE_EQ(view->from(), view->to() - 0.1);
    EXPECT_TRUE(view->buttons()->saveButton()->isEnabled());

    view->setFrom(-5);
    view->setTo(500);
    EXPECT_DOUBLE_EQ(view->from(), 0);
    EXPECT_DOUBLE_EQ(view->to(), 120);
    EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
}

TEST_F(TrimViewTest, HandlesDraggedOnTheFilmstripChooseThePartThatIsSaved)
{
    const QString clip = makeClip(file("clip.mp4"), clipWith([](ClipSpec& c) { c.seconds = 4; }));
    auto* view = show(new TrimView(clip, 4, true, hooks()));
    ASSERT_NE(view->preview(), nullptr);
    EXPECT_EQ(view->preview()->player(), view->player());
    (void)QTest::qWaitFor([&] { return view->frames().size() == 8; }, 20000);
    ASSERT_EQ(view->frames().size(), 8);
    for (const QImage& frame : view->frames()) EXPECT_LE(std::max(frame.width(), frame.height()), 160);

    const double w = TrimStrip::kWidth;
    dragHandle(view, true, w / 4); // one second in
    EXPECT_NEAR(view->from(), 1, 0.01);
    dragHandle(view, false, w * 3 / 4);
    EXPECT_NEAR(view->to(), 3, 0.01);
    EXPECT_TRUE(view->buttons()->saveButton()->isEnabled());

    // Onto the other handle: they stay a tenth apart.
    dragHandle(view, false, 0);
    EXPECT_NEAR(view->to(), view->from() + 0.1, 1e-9);
    EXPECT_TRUE(view->buttons()->saveButton()->isEnabled());
    dragHandle(view, false, w * 3 / 4);

    // A handle is taken up to 8 points outside its drawn edge.
    const QRectF start = view->strip()->startHandle();
    drag(view->strip(), {QPoint(int(start.left()) - 7, 30), QPoint(int(w / 2), 30)});
    EXPECT_NEAR(view->from(), 2, 0.01);
    drag(view->strip(), {QPoint(int(view->strip()->startHandle().left()) - 20, 30), QPoint(0, 30)});
    EXPECT_NEAR(view->from(), 2, 0.01); // too far: no handle moves

    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    const JobResult result = runWork();
    ASSERT_EQ(result.outputs, QStringList{file("clip trimmed.mp4")}) << str(result.failures.join(", "));
    const auto info = platform::probeMedia(result.outputs[0]);
    ASSERT_TRUE(info.has_value());
    EXPECT_NEAR(info->duration, 1, 0.15);
    EXPECT_GT(result.before, 0);
    EXPECT_GT(result.after, 0);
}

TEST_F(TrimViewTest, SoundShowsItsWaveformAndNoPicture)
{
    const QString sound = makeClip(file("tone.m4a"), clipWith([](ClipSpec& c) {
                                       c.picture = false;
                                       c.seconds = 2;
                                   }));
    auto* view = show(new TrimView(sound, 2, false, hooks()));
    EXPECT_EQ(view->preview(), nullptr);
    (void)QTest::qWaitFor([&] { return view->bars().size() == 110; }, 20000);
    ASSERT_EQ(view->bars().size(), 110);
    EXPECT_GT(*std::max_element(view->bars().begin(), view->bars().end()), 0.5);
    view->setTo(1.5);
    QTest::mouseClick(view->buttons()->saveButton(), Qt::LeftButton);
    const JobResult result = runWork();
    ASSERT_EQ(result.outputs, QStringList{file("tone trimmed.m4a")}) << str(result.failures.join(", "));
}

// The grey of the middle of the frame the preview shows; -1 while it shows none.
int shownGrey(Player* preview)
{
    const QImage shown = preview->videoView()->videoSink()->videoFrame().toImage();
    return shown.isNull() ? -1 : qGray(shown.pixel(shown.rect().center()));
}

// Once loaded, the preview pauses on the frame at the start of the selection rather than
// staying black until a handle moves.
TEST_F(TrimViewTest, ThePreviewShowsTheFrameAtTheStartOfTheSelectionOnceLoaded)
{
    const QString clip = makeClip(file("counting.mp4"), clipWith([](ClipSpec& c) {
                                      c.frameRate = 10;
                                      c.videoFilter = countingFrames();
                                  }));
    auto* view = show(new TrimView(clip, 2, true, hooks(), 1.0));
    ASSERT_NE(view->preview(), nullptr);
    // Frame 10 is grey 116 or so; the first frame would be black.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownGrey(view->preview()) > 90; }, 20000)) << shownGrey(view->preview());
    EXPECT_LT(shownGrey(view->preview()), 140);
    EXPECT_EQ(view->player()->position(), 1000);
}

TEST_F(TrimViewTest, AWindowClosedBeforeItsFilmstripArrivesDropsIt)
{
    const QString clip = makeClip(file("clip.mp4"), clipWith([](ClipSpec& c) { c.seconds = 2; }));
    auto* view = show(new TrimView(clip, 2, true, hooks()));
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(log.closes, 1);
    window.reset(); // the view goes with its window while the strip is still being made
    QTest::qWait(500);
    EXPECT_TRUE(log.works.isEmpty());
}

} // namespace
