/*
 * Encodes a handful of short clips once, then checks what probing, frame grabbing and data
 * indexing report about them. Each clip differs from the default in a few respects (no sound, no
 * picture, a rotation, reordered frames, a numbered grey level), so a wrong result points to one
 * property. The tests share the folder and the clip paths as static state, and those that need
 * further files add them to the same folder under names of their own. Expected values come from
 * the clip settings, from a second probe at another depth, or from ffmpeg's own decoding.
 */
#include "platform/media/MediaProbe.h"
#include "platform/media/MediaFrames.h"
#include "support/MediaClips.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kestrove;
using namespace kestrove::platform;
using kestrove::testing::ClipSpec;
using kestrove::testing::clipWith;
using kestrove::testing::makeClip;

namespace {

// The clips are made once: encoding is the slow part of these tests.
class MediaFiles : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, outside any fixture object, which is why
    // everything it fills in is static.
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir;
        const QString base = folder->path() + u'/';
        clip = makeClip(base + "clip.mp4");
        // Settings a lambda leaves alone keep their defaults; the tables below count on 2 s,
        // 320x180, 30 frames a second, with both sound and picture.
        silent = makeClip(base + "silent.mov", clipWith([](ClipSpec& c) {
                              c.seconds = 1.5;
                              c.sound = false;
                          }));
        song = makeClip(base + "song.m4a", clipWith([](ClipSpec& c) {
                            c.seconds = 1;
                            c.picture = false;
                            c.sampleRate = 48000;
                            c.channels = 2;
                        }));
        turned = makeClip(base + "turned.mp4", clipWith([](ClipSpec& c) {
                              c.seconds = 1;
                              c.rotation = 90;
                          }));
        // Frames reordered by the encoder (B-frames): MP4's index says so, Matroska's doesn't.
        reordered = makeClip(base + "reordered.mp4", clipWith([](ClipSpec& c) {
                                 c.seconds = 1;
                                 c.codecs = {"-preset", "medium", "-f", "mp4"};
                             }));
        matroska = makeClip(base + "reordered.mkv", clipWith([](ClipSpec& c) {
                                c.seconds = 1;
                                c.codecs = {"-preset", "medium", "-f", "matroska"};
                            }));
        // Two seconds at 10 frames a second make frames 0 to 19. With "-g 5" key frames are at
        // most five frames apart, so grabbing a frame between two of them means decoding forward
        // from an earlier one.
        counting = makeClip(base + "counting.mp4", clipWith([](ClipSpec& c) {
                                c.sound = false;
                                c.width = 64;
                                c.height = 48;
                                c.frameRate = 10;
                                c.codecs = {"-g", "5"};
                                c.videoFilter = kestrove::testing::countingFrames();
                            }));
    }
    // Deleting the QTemporaryDir also removes the directory with every clip in it, so the paths
    // are of no use afterwards.
    static void TearDownTestSuite() { delete folder; }

    static inline QTemporaryDir* folder = nullptr;
    static inline QString clip, silent, song, turned, counting, reordered, matroska;
};

// Which frame of the counting clip a picture shows (its grey level is 10 luma steps a frame).
int frameNumber(const QImage& image)
{
    // The picture is a flat grey, so green stands for all three channels.
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    // Video luma spans 219 steps where RGB spans 255, so one frame is 10 * 255 / 219, about 11.6
    // levels. Frame 12 comes out near 140, and 140 / 11.6 rounds back to 12; rounding absorbs
    // coding errors of up to about 5 levels.
    return static_cast<int>(std::lround(centre.green() / (10 * 255.0 / 219)));
}

} // namespace

TEST_F(MediaFiles, ProbesStreamsSizeAndLength)
{
    // Width and height are those of the stored picture, before rotation: the turned clip is still
    // listed as 320x180, with its 90 degrees given separately.
    struct Case {
        QString path;
        double duration;
        bool video, audio;
        int width, height, rotation;
    };
    const Case cases[] = {
        {clip, 2.0, true, true, 320, 180, 0},      {silent, 1.5, true, false, 320, 180, 0},
        {song, 1.0, false, true, 0, 0, 0},         {turned, 1.0, true, true, 320, 180, 90},
        {reordered, 1.0, true, true, 320, 180, 0}, {matroska, 1.0, true, true, 320, 180, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto info = probeMedia(c.path);
        ASSERT_TRUE(info);
        // The tolerance leaves room for a last frame or sound packet that doesn't end exactly at
        // the asked length.
        EXPECT_NEAR(info->duration, c.duration, 0.05);
        // Comparing presence both ways catches a stream that is reported but shouldn't be, as well
        // as one that is missed.
        EXPECT_EQ(info->video.has_value(), c.video);
        EXPECT_EQ(info->audio.has_value(), c.audio);
        if (c.video) {
            EXPECT_EQ(info->video->width, c.width);
            EXPECT_EQ(info->video->height, c.height);
            EXPECT_EQ(info->video->rotation, c.rotation);
            EXPECT_NEAR(info->video->frameRate, 30, 0.01);
        }
    }
    // What a stream copy goes by, read from the header alone, is what decoding finds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto decoded = probeMedia(c.path);
        const auto header = probeMedia(c.path, ProbeDepth::header);
        ASSERT_TRUE(decoded && header);
        // Requiring a delay above zero keeps the later comparison from passing with zero on both
        // sides. The Matroska clip only has to give the same delay at both depths.
        if (c.path == reordered) {
            EXPECT_GT(header->video->reorderDelay, 0);
        }
        EXPECT_DOUBLE_EQ(header->duration, decoded->duration);
        // These two must stop the test on a mismatch: the blocks below ask only whether the
        // decoded result has a stream before they read it from both.
        ASSERT_EQ(header->video.has_value(), decoded->video.has_value());
        ASSERT_EQ(header->audio.has_value(), decoded->audio.has_value());
        if (decoded->video) {
            EXPECT_EQ(header->video->index, decoded->video->index);
            EXPECT_EQ(header->video->width, decoded->video->width);
            EXPECT_EQ(header->video->rotation, decoded->video->rotation);
            EXPECT_NEAR(header->video->frameRate, decoded->video->frameRate, 0.01);
            EXPECT_DOUBLE_EQ(header->video->duration, decoded->video->duration);
            EXPECT_EQ(header->video->reorderDelay, decoded->video->reorderDelay);
            EXPECT_EQ(header->video->codec, decoded->video->codec);
        }
        if (decoded->audio) {
            EXPECT_EQ(header->audio->index, decoded->audio->index);
            EXPECT_EQ(header->audio->sampleRate, decoded->audio->sampleRate);
            EXPECT_EQ(header->audio->channels, decoded->audio->channels);
            EXPECT_EQ(header->audio->codec, decoded->audio->codec);
        }
    }
    const auto sound = probeMedia(song);
    EXPECT_EQ(sound->audio->sampleRate, 48000);
    EXPECT_EQ(sound->audio->channels, 2);
    // A quarter turn swaps the shown sides.
    const auto portrait = probeMedia(turned);
    EXPECT_EQ(portrait->video->uprightWidth(), 180);
    EXPECT_EQ(portrait->video->uprightHeight(), 320);
}

TEST_F(MediaFiles, ACoverPictureIsNoVideoAndOtherFilesAreNoMedia)
{
    const QString cover = folder->path() + "/cover.png";
    kestrove::testing::runFfmpegForTest({"-f", "lavfi", "-i", "color=c=red:s=32x32", "-frames:v", "1", cover});
    const QString withCover = folder->path() + "/covered.mp3";
    // The sound is re-encoded to MP3 and the PNG becomes a second stream. The container holds it
    // as a video stream, and only the attached_pic mark tells it from a film.
    kestrove::testing::runFfmpegForTest({"-i", song, "-i", cover, "-map", "0:a", "-map", "1:v", "-c:a", "libmp3lame",
                                         "-c:v", "png", "-disposition:v", "attached_pic", withCover});
    const auto info = probeMedia(withCover);
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->video);
    EXPECT_TRUE(info->audio);
    EXPECT_EQ(FrameGrabber::open(withCover), nullptr);

    // The name ends in .mp4 but the content is plain text, so the extension alone mustn't make it
    // media.
    const QString text = folder->path() + "/notes.mp4";
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just some words, not a film");
    // QFile buffers what is written; closing puts the words on disk before the probe reads them.
    file.close();
    EXPECT_FALSE(probeMedia(text));
    EXPECT_FALSE(probeMedia(folder->path() + "/missing.mp4"));
}

TEST_F(MediaFiles, APlaylistPosingAsAVideoIsNotFollowed)
{
    // A concat list points at a real clip; read as media it would pull that clip in.
    const QString list = folder->path() + "/list.mp4";
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name is relative to the list's own folder, where clip.mp4 does exist, so a failed probe
    // can't be put down to a missing target.
    file.write(("ffconcat version 1.0\nfile 'clip.mp4'\n"));
    file.close();
    EXPECT_FALSE(probeMedia(list));
}

TEST_F(MediaFiles, GrabsTheFrameOfATime)
{
    auto grabber = FrameGrabber::open(counting);
    ASSERT_TRUE(grabber);
    EXPECT_EQ(grabber->frameSize(), QSize(64, 48));
    // A grab accepts frames that start between time - before and time + after, and otherwise falls
    // back to the one on display. For 1.23 with 1/60 s on either side the window is about 1.213 to
    // 1.247; frames start at 1.2 and 1.3, so none qualifies and frame 12 is expected.
    struct Case {
        double time, before, after;
        int frame;
    };
    // Frames start every 0.1 s.
    const Case cases[] = {
        {0.0, 0, 0.1, 0},
        {0.5, 0, 0.1, 5},
        {0.54, 0, 0.1, 6},             // never a frame from before the time: the next one, within 0.1 s
        {0.54, 1 / 60.0, 1 / 60.0, 5}, // none starts within the window: the one on display
        {1.23, 1 / 60.0, 1 / 60.0, 12},
        {0.3, 0, 0.1, 3}, // going back seeks
        {1.9, 0, 0.1, 19},
        {2.0, 0, 0.1, 19}, // the very end gives the last frame
        {5.0, 0, 0.1, 19},
    };
    // One grabber serves all rows in turn, so each grab starts from the position the last one
    // left. The order of the rows matters: 0.3 is a step back only because it follows 1.23.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        const QImage image = grabber->grab(c.time, c.before, c.after);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(frameNumber(image), c.frame);
    }
}

TEST_F(MediaFiles, GrabsUprightAndFitted)
{
    // The reference is ffmpeg's own upright decoding of the first frame.
    const QString reference = folder->path() + "/upright.png";
    kestrove::testing::runFfmpegForTest({"-i", turned, "-frames:v", "1", reference});
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB888);

    auto grabber = FrameGrabber::open(turned);
    ASSERT_TRUE(grabber);
    const QImage image = grabber->grab(0, 0, 0.1);
    // Both sizes must match before the loop below, which uses the same coordinates in the two
    // pictures.
    ASSERT_EQ(image.size(), QSize(180, 320));
    ASSERT_EQ(expected.size(), image.size());
    double difference = 0;
    // Every fourth pixel in both directions gives 45 * 80 = 3600 samples, enough to compare the
    // pictures as a whole.
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            difference += std::abs(qGray(image.pixel(x, y)) - qGray(expected.pixel(x, y)));
        }
    }
    // The size can't tell a quarter turn left from one to the right; the pixels can. A mean of up
    // to 6 grey levels out of 255 leaves room for differences in colour conversion.
    EXPECT_LT(difference / (image.width() / 4 * image.height() / 4), 6.0);

    auto small = FrameGrabber::open(turned, QSize(90, 90));
    ASSERT_TRUE(small);
    // The upright 180x320 picture is fitted into the box by its longer side: 90 / 320 = 0.28125,
    // and 180 * 0.28125 = 50.6, which rounds to 51.
    EXPECT_EQ(small->frameSize(), QSize(51, 90));
    EXPECT_EQ(small->grab(0.5, 0, 0.1).size(), QSize(51, 90));
}

TEST_F(MediaFiles, DataAlongTimeFollowsTheIndex)
{
    // Grain over the first two of six seconds, then a flat grey: nearly all the data lies in
    // the first third of the time.
    const QString base = folder->path() + "/grain";
    // At 30 frames a second, "-g 15" gives a key frame at least every half second, so the index
    // has entries throughout the six seconds.
    kestrove::testing::runFfmpegForTest(
        {"-f", "lavfi", "-i", "color=c=gray:s=320x180:r=30:d=6,noise=alls=80:allf=t:enable='lt(t,2)'", "-c:v",
         "libx264", "-preset", "ultrafast", "-g", "15", "-pix_fmt", "yuv420p", base + ".mp4"});
    // Copying the stream keeps the encoded pictures as they are, so the containers differ in their
    // index and not in how the data is spread.
    kestrove::testing::runFfmpegForTest({"-i", base + ".mp4", "-c", "copy", base + ".mkv"});
    kestrove::testing::runFfmpegForTest({"-i", base + ".mp4", "-c", "copy", base + ".ts"});

    for (const char* container : {".mp4", ".mkv"}) {
        SCOPED_TRACE(container);
        const DataAlongTime along = dataAlongTime(base + container);
        ASSERT_GE(along.points.size(), 2u);
        EXPECT_TRUE(std::is_sorted(along.points.begin(), along.points.end()));
        // Shares add up from the start: just after the grain ends nearly everything has gone by,
        // while at 0.5 s, a quarter of the way through the grain, less than half has.
        EXPECT_GT(*along.shareAt(2.1), 0.8);
        EXPECT_LT(*along.shareAt(0.5), 0.5);
        EXPECT_NEAR(along.points.back().second, 1.0, 1e-9);
        // The clip ends at 6 s, and a time beyond it has no share at all rather than 1.
        EXPECT_FALSE(along.shareAt(7));
    }
    // What a transport stream's opening read indexes is not the file's index.
    EXPECT_TRUE(dataAlongTime(base + ".ts").points.empty());
    EXPECT_TRUE(dataAlongTime(folder->path() + "/missing.mp4").points.empty());
}
