/*
 * Drives the editor that picks moments in a media file, first through its two plain functions and
 * then through a shown view, with real clicks and key presses. A test sets the current time with
 * `scrub` or the slider keys, and the add button puts that time into the list. The view's third
 * argument decides what the list means: frames to keep as pictures when true, places to cut when
 * false. Saving hands a job to the hooks, the shared `log` notes the order of events, and
 * `runWork` then carries the job out so the output can be checked.
 */
#include "EditorFixture.h"

#include "editors/MomentsView.h"
#include "editors/Player.h"
#include "support/MediaClips.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

using namespace kestrove;
using namespace kestrove::testing;

namespace {

TEST(CutAllowed, KeepsATenthFromEitherEnd)
{
    const double duration = 4.3; // 4.3 - 0.1 is 4.199999999999999 in doubles
    // The case 4.2 is a tenth from the end but lies just above the computed 4.199999999999999, so
    // a bare comparison with duration - 0.1 would refuse it. 4.25 is only 0.05 from the end and
    // must stay refused, which bounds how much tolerance there may be.
    const std::pair<double, bool> cases[] = {{0, false},  {0.05, false}, {0.1, true}, {2, true},
                                             {4.2, true}, {4.25, false}, {4.3, false}};
    for (const auto& [now, allowed] : cases) EXPECT_EQ(cutAllowed(now, duration), allowed) << now;
}

TEST(WithMoment, KeepsThemAscendingAndSingle)
{
    QList<double> times;
    // The second 3.5 must leave the list as it was, and 3.5 after 12.0 must go in front of it.
    for (double t : {12.0, 3.5, 7.25, 3.5}) times = withMoment(times, t);
    EXPECT_EQ(times, QList<double>({3.5, 7.25, 12.0}));
}

class MomentsViewTest : public EditorTest {};

TEST_F(MomentsViewTest, MomentsAreListedMarkedAndCountedInBothModes)
{
    for (const bool frames : {true, false}) {
        // The fixture is shared by both rounds, so what the first view logged is dropped before
        // the second is shown.
        log = {};
        // No clip is made in this test: the length of 20 seconds comes from the last argument.
        auto* view = show(new MomentsView(file("long.mp4"), true, frames, hooks(), 20));
        EXPECT_FALSE(view->buttons()->saveButton()->isEnabled());
        for (double t : {12.0, 3.5, 7.25, 3.5}) {
            view->scrub(t);
            QTest::mouseClick(view->addButton(), Qt::LeftButton);
        }
        EXPECT_EQ(view->times(), QList<double>({3.5, 7.25, 12.0}));
        ASSERT_EQ(view->momentButtons().size(), 3);
        EXPECT_EQ(view->momentButtons()[0]->text(), QStringLiteral("0:03.5"));
        EXPECT_EQ(view->momentButtons()[2]->accessibleName(), QStringLiteral("Delete 0:12.0"));
        // Three cuts leave four parts, while three kept frames give three pictures.
        EXPECT_EQ(view->buttons()->saveButton()->text(),
                  frames ? QStringLiteral("Save 3 pictures") : QStringLiteral("Save 4 parts"));
        EXPECT_TRUE(view->buttons()->saveButton()->isEnabled());
        view->scrub(10);
        QTest::mouseClick(view->addButton(), Qt::LeftButton);
        // The times are now 3.5, 7.25, 10 and 12, so index 2 is the marker at 10.
        EXPECT_DOUBLE_EQ(view->markerOffsets()[2], 296); // half the file, half the scrubber

        // Clicking a moment's button deletes it. Button 1 is 7.25, and the clock below must still
        // read 10 seconds, since deleting does not move the current time.
        QTest::mouseClick(view->momentButtons()[1], Qt::LeftButton);
        EXPECT_EQ(view->times(), QList<double>({3.5, 10, 12.0}));
        EXPECT_EQ(view->markerOffsets().size(), 3);
        EXPECT_EQ(view->clock()->text(), QStringLiteral("0:10.0"));
    }
}

// A scrub made while the file still loads is not lost: once loaded, the preview pauses on
// the frame there.
TEST_F(MomentsViewTest, AScrubWhileTheFileLoadsShowsItsFrameOnceLoaded)
{
    // At 10 frames a second frame n starts at n / 10 seconds, so 1.5 falls on frame 15, and its
    // brightness tells which frame is on show.
    const QString clip = makeClip(file("counting.mp4"), clipWith([](ClipSpec& c) {
                                      c.frameRate = 10;
                                      c.sound = false;
                                      c.videoFilter = countingFrames();
                                  }));
    auto* view = show(new MomentsView(clip, true, true, hooks(), 2));
    ASSERT_NE(view->preview(), nullptr);
    view->scrub(1.5);
    // Gives -1 while the sink has no frame yet, which keeps the wait below going instead of
    // reading a pixel from a null image.
    const auto grey = [&] {
        const QImage shown = view->preview()->videoView()->videoSink()->videoFrame().toImage();
        return shown.isNull() ? -1 : qGray(shown.pixel(shown.rect().center()));
    };
    // Frame 15 is grey 174 or so; the first frame would be black.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grey() > 150; }, 20000)) << grey();
    // The player counts in milliseconds, the view in seconds.
    EXPECT_EQ(view->player()->position(), 1500);
    EXPECT_EQ(view->clock()->text(), QStringLiteral("0:01.5"));
}

TEST_F(MomentsViewTest, CutHereKeepsClearOfTheEndsWhileKeepingAFrameReachesThem)
{
    auto* cuts = show(new MomentsView(file("long.mp4"), true, false, hooks(), 20));
    cuts->scrubber()->setFocus();
    QTest::keyClick(cuts->scrubber(), Qt::Key_Home);
    EXPECT_FALSE(cuts->addButton()->isEnabled());
    cuts->scrub(0.1);
    EXPECT_TRUE(cuts->addButton()->isEnabled());
    // 19.9 is exactly the last allowed place: 20 - 0.1.
    cuts->scrub(19.9);
    EXPECT_TRUE(cuts->addButton()->isEnabled());
    QTest::keyClick(cuts->scrubber(), Qt::Key_End);
    // The limit applies to the add button and not to the slider, which still reaches the full
    // length.
    EXPECT_DOUBLE_EQ(cuts->now(), 20);
    EXPECT_FALSE(cuts->addButton()->isEnabled());

    auto* frames = show(new MomentsView(file("long.mp4"), true, true, hooks(), 20));
    frames->scrubber()->setFocus();
    QTest::keyClick(frames->scrubber(), Qt::Key_End);
    EXPECT_TRUE(frames->addButton()->isEnabled());
    QTest::mouseClick(frames->addButton(), Qt::LeftButton);
    QTest::keyClick(frames->scrubber(), Qt::Key_Home);
    QTest::mouseClick(frames->addButton(), Qt::LeftButton);
    // The end was added first and the start second, yet the list is ascending.
    EXPECT_EQ(frames->times(), QList<double>({0, 20}));
}

TEST_F(MomentsViewTest, FramesAtChosenMomentsIncludingTheVeryEndAreSaved)
{
    const QString clip = makeClip(file("clip.mp4"), clipWith([](ClipSpec& c) { c.seconds = 2; }));
    auto* view = show(new MomentsView(clip, true, true, hooks(), 2));
    // The preview and the view share one player, so moving the view's player also moves the
    // picture.
    EXPECT_EQ(view->preview()->player(), view->player());
    view->scrubber()->setFocus();
    QTest::keyClick(view->scrubber(), Qt::Key_End);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    view->scrub(0.5);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    // Return does the same as a click on the save button.
    QTest::keyClick(view, Qt::Key_Return);
    // The view hands its work over and closes before the job has run; `runWork` runs it only
    // afterwards.
    EXPECT_EQ(log.order, QStringList({"done", "close"}));
    const JobResult result = runWork();
    EXPECT_TRUE(result.failures.isEmpty()) << str(result.failures.join(", "));
    // Files are numbered in order of time, not of adding: 0.5 gives the first name and the end, 2,
    // gives the second.
    ASSERT_EQ(result.outputs, QStringList({file("clip frame.jpg"), file("clip frame 2.jpg")}));
    EXPECT_EQ(QImage(result.outputs[1]).size(), QSize(320, 180)); // the last frame, not a refusal
}

TEST_F(MomentsViewTest, CutsSplitTheFileIntoConsecutiveParts)
{
    const QString sound = makeClip(file("tone.m4a"), clipWith([](ClipSpec& c) {
                                       c.picture = false;
                                       c.seconds = 3;
                                   }));
    auto* view = show(new MomentsView(sound, false, false, hooks(), 3));
    EXPECT_EQ(view->preview(), nullptr);
    (void)QTest::qWaitFor([&] { return view->bars().size() == 110; }, 20000);
    // The wait's own result is dropped because this check reports the actual number of bars if the
    // time runs out.
    ASSERT_EQ(view->bars().size(), 110);
    view->scrub(1);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    view->scrub(2);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    QTest::mouseClick(view->buttons()->saveButton(), Qt::LeftButton);
    const JobResult result = runWork();
    EXPECT_TRUE(result.failures.isEmpty()) << str(result.failures.join(", "));
    // Cuts at 1 and 2 in a 3 second file give the parts 0 to 1, 1 to 2 and 2 to 3.
    EXPECT_EQ(result.outputs, QStringList({file("tone part 1.m4a"), file("tone part 2.m4a"), file("tone part 3.m4a")}));
}

} // namespace
