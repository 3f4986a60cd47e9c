/*
 * Runs the cutting and frame-saving tools on small real clips and checks the names, lengths and
 * pictures of the results, along with the arithmetic of cut points and the date text. Clips are
 * made on first use in a folder the suite shares, so a clip name must mean the same shape wherever
 * it is used again. The counting clip carries its frame number in its green level, which lets a
 * test tell which frame was saved.
 */
#include "MediaToolsSupport.h"

#include "core/Texts.h"
#include "tools/Moments.h"
#include "tools/ToolError.h"

#include <QFileInfo>

#include <cmath>

using namespace kestrove;
using kestrove::testing::ClipSpec;
using kestrove::testing::clipWith;

namespace {

// Two seconds at 10 frames a second give frames 0 to 19, so a time of 0.5 falls exactly on frame
// 5.
ClipSpec counting()
{
    return clipWith([](ClipSpec& c) {
        c.seconds = 2;
        c.sound = false;
        c.width = 64;
        c.height = 48;
        c.frameRate = 10;
        c.videoFilter = kestrove::testing::countingFrames();
    });
}

// Each frame raises green by 10 × 255 / 219, about 11.6, so frame 5 reads about 58. Rounding
// absorbs compression errors of up to half a step.
int frameNumber(const QImage& image)
{
    return static_cast<int>(
        std::lround(image.pixelColor(image.width() / 2, image.height() / 2).green() / (10 * 255.0 / 219)));
}

QStringList names(const QStringList& paths)
{
    QStringList result;
    for (const QString& p : paths) result << QFileInfo(p).fileName();
    return result;
}

class Moments : public kestrove::testing::MediaSuite {};

} // namespace

TEST(CutBounds, DropsTimesAtTheEdgesAndSorts)
{
    struct Case {
        QList<double> times;
        std::vector<double> bounds;
    };
    // Times within 0.05 seconds of either end are dropped: 0.05 goes, 0.06 stays. Equal times are
    // both kept, which leaves a part without length between them.
    const Case cases[] = {
        {{0.03, 29.97}, {0, 30}},
        {{0.06, 29.94}, {0, 0.06, 29.94, 30}},
        {{20, 10}, {0, 10, 20, 30}},
        {{15}, {0, 15, 30}},
        {{}, {0, 30}},
        {{10, 10}, {0, 10, 10, 30}},
        {{-1, 31, 0.05, 29.95}, {0, 30}},
    };
    for (const Case& c : cases) EXPECT_EQ(cutBounds(30, c.times), c.bounds);
}

TEST_F(Moments, CutsIntoPartsInTimeOrder)
{
    const QString source = clip("clip.mp4", clipWith([](ClipSpec& c) { c.seconds = 3; }));
    const JobResult result = cutMedia(context(), source, {2, 1});
    EXPECT_TRUE(result.failures.isEmpty());
    EXPECT_EQ(names(result.outputs), (QStringList{"clip part 1.mp4", "clip part 2.mp4", "clip part 3.mp4"}));
    for (const QString& part : result.outputs) {
        const auto info = probe(part);
        // The assertion stops the test before an absent stream is read on the next line.
        ASSERT_TRUE(info.video && info.audio);
        EXPECT_NEAR(info.video->duration, 1.0, 1.0 / 30 + 0.002);
    }

    // The second part has no length: it fails, and the third is not made.
    const QString other = clip("other.mp4", clipWith([](ClipSpec& c) { c.seconds = 3; }));
    // The bounds are 0, 1, 1 and 3, so part 2 runs from 1 to 1.
    const JobResult stopped = cutMedia(context(), other, {1, 1});
    EXPECT_EQ(names(stopped.outputs), QStringList{"other part 1.mp4"});
    EXPECT_EQ(stopped.failures, QStringList{"This file can't be exported"});
    EXPECT_FALSE(QFile::exists(path("other part 2.mp4")));

    const JobResult unreadable = cutMedia(context(), path("missing.mp4"), {1});
    EXPECT_TRUE(unreadable.outputs.isEmpty());
    EXPECT_EQ(unreadable.failures, QStringList{"This file can't be read"});
    expectNoTemporaryFiles();
}

TEST_F(Moments, SavesFramesInTimeOrder)
{
    const QString source = clip("counting.mp4", counting());
    const JobResult result = extractFrames(context(), source, {1.5, 0.5, 1.0});
    EXPECT_TRUE(result.failures.isEmpty());
    // An assertion, because the lines below index three outputs.
    ASSERT_EQ(names(result.outputs),
              (QStringList{"counting frame.jpg", "counting frame 2.jpg", "counting frame 3.jpg"}));
    EXPECT_EQ(frameNumber(QImage(result.outputs[0])), 5);
    EXPECT_EQ(frameNumber(QImage(result.outputs[1])), 10);
    EXPECT_EQ(frameNumber(QImage(result.outputs[2])), 15);

    EXPECT_EQ(extractFrames(context(), source, {}).outputs, QStringList{});
    const JobResult none =
        extractFrames(context(), clip("tone.m4a", clipWith([](ClipSpec& c) { c.picture = false; })), {0.5, 1});
    EXPECT_TRUE(none.outputs.isEmpty());
    // One failure for each time asked for, not one for the file.
    EXPECT_EQ(none.failures.size(), 2);
    expectNoTemporaryFiles();
}

TEST_F(Moments, FrameImageAtTheStartAndTheVeryEnd)
{
    const QString source = clip("counting.mp4", counting());
    EXPECT_EQ(frameNumber(frameImage(source, 0)), 0);
    // 0.95 lies between frame 9 at 0.9 and frame 10 at 1.0; the later one is expected.
    EXPECT_EQ(frameNumber(frameImage(source, 0.95)), 10);
    // Asking for the end itself gives the last frame, not a failure.
    EXPECT_EQ(frameNumber(frameImage(source, 2.0)), 19);
    EXPECT_THROW(frameImage(path("missing.mp4"), 0), ToolError);
}

TEST(DateText, InBothLanguages)
{
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 7));
    // The language is shared state, so it is put back at the end for the tests that follow.
    const bool before = turkishUI();
    setTurkishUI(false);
    EXPECT_EQ(dateText(date), "5 March 2024 at 14:07");
    setTurkishUI(true);
    EXPECT_EQ(dateText(date), "5 Mart 2024 14:07");
    setTurkishUI(before);
}
