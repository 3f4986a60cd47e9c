#include "MediaToolsSupport.h"

#include "platform/media/MediaFrames.h"
#include "support/Failures.h"
#include "support/FakeTools.h"
#include "tools/MediaArguments.h"
#include "tools/ToolError.h"
#include "tools/VideoTools.h"

#include <QFileInfo>

#include <cmath>

using namespace kestrove;
using kestrove::testing::ClipSpec;
using kestrove::testing::clipWith;
using kestrove::testing::formatTags;
using kestrove::testing::phoneTags;
using kestrove::testing::soundPacketsDigest;

using kestrove::testing::failureOf;

namespace {

ClipSpec seconds(double length)
{
    return clipWith([&](ClipSpec& c) { c.seconds = length; });
}

ClipSpec portrait()
{
    // Coded 320 × 180 and shown a quarter turn clockwise, as phones store upright videos.
    return clipWith([](ClipSpec& c) { c.rotation = 90; });
}

ClipSpec soundOnly(double length = 2)
{
    return clipWith([&](ClipSpec& c) {
        c.picture = false;
        c.seconds = length;
    });
}

ClipSpec noSound(double length = 2)
{
    return clipWith([&](ClipSpec& c) {
        c.sound = false;
        c.seconds = length;
    });
}

// Left half red, right half blue, as coded.
ClipSpec halves()
{
    return clipWith([](ClipSpec& c) {
        c.seconds = 1;
        c.sound = false;
        c.rotation = 90;
        c.videoFilter = QStringLiteral("format=rgb24,geq=r='if(lt(X,W/2),255,0)':g=0:b='if(lt(X,W/2),0,255)'");
    });
}

double frame(double rate = 30)
{
    return 1.0 / rate + 0.002;
}

class VideoTools : public kestrove::testing::MediaSuite {};

} // namespace

TEST(VideoNumbers, GifFramesCropSizesAndRates)
{
    struct Gif {
        double seconds;
        int frames;
    };
    for (const Gif& c : {Gif{40, 180}, Gif{15, 180}, Gif{2, 24}, Gif{1.0 / 6, 2}, Gif{0.15, 1}, Gif{0.1, 1}}) {
        EXPECT_EQ(gifFrameCount(c.seconds), c.frames) << c.seconds;
    }

    struct Crop {
        QRectF rect;
        double width, height;
        QSize size;
    };
    const Crop crops[] = {
        {{0, 0, 0.3333, 0.5}, 1280, 720, {426, 360}},
        {{0, 0, 1, 1}, 1080, 1920, {1080, 1920}},
        {{0.5, 0.5, 0.0001, 0.0001}, 1280, 720, {2, 2}},
        {{0.1, 0.1, 0.5, 0.5}, 321, 181, {160, 90}},
    };
    for (const Crop& c : crops) EXPECT_EQ(cropCanvas(c.rect, c.width, c.height), c.size);

    struct Rate {
        double rate;
        int whole;
    };
    for (const Rate& c :
         {Rate{23.976, 24}, Rate{120, 60}, Rate{29.97, 30}, Rate{0, 24}, Rate{59.5, 60}, Rate{24.5, 25}}) {
        EXPECT_EQ(clampedFrameRate(c.rate, 24, 60), c.whole) << c.rate;
    }
    EXPECT_EQ(TimeSpan::fromSeconds(1.5, 4.25), (TimeSpan{900, 2550}));
}

TEST_F(VideoTools, GifTakesTheFirstFifteenSecondsUprightAndSmall)
{
    const QString longClip = clip("long.mp4", clipWith([](ClipSpec& c) {
                                      c.seconds = 40;
                                      c.sound = false;
                                      c.width = 64;
                                      c.height = 36;
                                      c.frameRate = 10;
                                  }));
    const QString gif = makeGIF(context(), longClip);
    EXPECT_EQ(QFileInfo(gif).fileName(), "long.gif");
    EXPECT_EQ(kestrove::testing::countFrames(gif), 180);

    const QString blink = clip("blink.mp4", seconds(0.1));
    EXPECT_EQ(kestrove::testing::countFrames(makeGIF(context(), blink)), 1);

    const QString big = clip("big.mp4", clipWith([](ClipSpec& c) {
                                 c.seconds = 0.5;
                                 c.width = 1280;
                                 c.height = 720;
                                 c.rotation = 90;
                             }));
    const auto info = probe(makeGIF(context(), big));
    ASSERT_TRUE(info.video);
    EXPECT_EQ(info.video->width, 304);
    EXPECT_EQ(info.video->height, 540);
    EXPECT_EQ(kestrove::testing::countFrames(path("big.gif")), 6);

    // A sound read well is no video; only a file that isn't media can't be read.
    EXPECT_EQ(failureOf([&] { makeGIF(context(), clip("tone.m4a", soundOnly())); }), "This file has no video");
    QFile notMedia(path("words.mp4"));
    ASSERT_TRUE(notMedia.open(QIODevice::WriteOnly));
    notMedia.write("not a video at all");
    notMedia.close();
    EXPECT_EQ(failureOf([&] { makeGIF(context(), notMedia.fileName()); }), "This file can't be read");
    expectNoTemporaryFiles();
}

TEST_F(VideoTools, CompressFitsTheSizeAndKeepsOnlyASmallerFile)
{
    const QString hd = clip("hd.mp4", clipWith([](ClipSpec& c) {
                                c.seconds = 1;
                                c.width = 1280;
                                c.height = 720;
                                c.rotation = 90;
                            }));
    const QString small = compressVideo(context(), hd, VideoSize::p480);
    EXPECT_EQ(QFileInfo(small).fileName(), "hd compressed.mp4");
    const auto info = probe(small);
    ASSERT_TRUE(info.video && info.audio);
    EXPECT_EQ(info.video->uprightWidth(), 360);
    EXPECT_EQ(info.video->uprightHeight(), 640);
    EXPECT_NEAR(info.duration, 1.0, 0.05);

    // Where it was filmed stays behind; what it is and when it was made go with it.
    const QString filmed = clip("filmed.mp4", clipWith([](ClipSpec& c) {
                                    c.seconds = 1;
                                    c.width = 1280;
                                    c.height = 720;
                                    c.codecs = phoneTags();
                                }));
    ASSERT_TRUE(formatTags(filmed).contains("location"));
    const auto tags = formatTags(compressVideo(context(), filmed, VideoSize::p480));
    EXPECT_FALSE(tags.contains("location")) << tags["location"].toStdString();
    EXPECT_FALSE(tags.contains("location-eng"));
    EXPECT_EQ(tags.value("title"), "Harbour walk");
    EXPECT_EQ(tags.value("creation_time"), "2024-05-01T10:00:00.000000Z");

    // Already squeezed hard: re-encoding can't make it 3 % smaller.
    const QString squeezed = clip("squeezed.mp4", clipWith([](ClipSpec& c) {
                                      c.sound = false;
                                      c.codecs = {"-crf", "50"};
                                  }));
    EXPECT_EQ(failureOf([&] { compressVideo(context(), squeezed, VideoSize::p1080); }), "Already as small as it gets");
    EXPECT_FALSE(QFile::exists(path("squeezed compressed.mp4")));

    // The answer comes once the copy has outgrown the original, early in the film: the
    // progress shown never gets near the end of it.
    const QString longSqueezed = clip("long squeezed.mp4", clipWith([](ClipSpec& c) {
                                          c.seconds = 30;
                                          c.width = 640;
                                          c.height = 360;
                                          c.sound = false;
                                          c.codecs = {"-preset", "medium", "-crf", "51"};
                                      }));
    JobContext watched = context();
    int furthest = -1;
    watched.progress = [&](const QString& text) { furthest = std::max(furthest, text.split(u' ').first().toInt()); };
    EXPECT_EQ(failureOf([&] { compressVideo(watched, longSqueezed, VideoSize::p1080); }),
              "Already as small as it gets");
    EXPECT_LT(furthest, 50);
    EXPECT_FALSE(QFile::exists(path("long squeezed compressed.mp4")));
    EXPECT_EQ(failureOf([&] { compressVideo(context(), clip("tone.m4a", soundOnly()), VideoSize::p720); }),
              "This video can't be exported");
    expectNoTemporaryFiles();
}

TEST(CompressPace, GivesUpOnlyWhenSureToOutgrow)
{
    // A 30 s clip whose copy may have at most 1000 bytes.
    platform::DataAlongTime even, early;
    for (int second = 0; second <= 30; ++second) {
        even.points.emplace_back(second, second / 30.0);
        // Four fifths of the data in the first six seconds.
        early.points.emplace_back(second, second <= 6 ? second * 0.8 / 6 : 0.8 + (second - 6) * 0.2 / 24);
    }
    const platform::DataAlongTime none;
    struct Case {
        const char* what;
        double seconds;
        qint64 bytes;
        const platform::DataAlongTime& source;
        bool givesUp;
    };
    const Case cases[] = {
        {"twice the pace at a tenth", 3, 200, even, true},
        {"before a tenth of the clip", 2.5, 900, even, false},
        {"size not reported yet", 15, -1, even, false},
        {"halfway, within the margin", 15, 600, even, false},
        {"halfway, past the margin", 15, 650, even, true},
        // By time alone this would be 4.5 times the limit; the source spent its data early too.
        {"at the pace of a source that spent early", 6, 900, early, false},
        {"source keeps no index: time alone, wider margin", 6, 300, none, false},
        {"source keeps no index, far past it", 6, 450, none, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sureToOutgrow({c.seconds, c.bytes}, 30, c.source, 1000), c.givesUp);
    }
    platform::DataAlongTime late;
    // A twentieth of the data in the first two thirds: too little of it to judge by.
    for (int second = 0; second <= 30; ++second)
        late.points.emplace_back(second, second <= 20 ? 0.0025 * second : 0.05 + (second - 20) * 0.095);
    EXPECT_FALSE(sureToOutgrow({9, 600}, 30, late, 1000));
}

TEST_F(VideoTools, CompressStopsAnEncodeSureToOutgrowTheSource)
{
    const QString source = clip("paced.mp4", clipWith([](ClipSpec& c) {
                                    c.seconds = 30;
                                    c.width = 160;
                                    c.height = 90;
                                    c.frameRate = 10;
                                }));
    const qint64 size = QFileInfo(source).size();
    kestrove::test::FakeTools tools;
    const QByteArray log = QFile::encodeName(tools.file("times"));
    // An encoder reporting every half second of the clip, writing `pace` times the source's
    // bytes over the time, and at its end a copy of that size.
    const auto encoder = [&](double pace) {
        QByteArray script = R"(for last; do :; done
step=0
while [ $step -lt 60 ]; do
  step=$((step + 1))
  echo $step >> 'LOG'
  echo out_time_us=$((step * 500000)); echo total_size=$((step * STEP)); echo progress=continue
  sleep 0.05
done
head -c $((60 * STEP)) /dev/zero > "${last#file:}")";
        return script.replace("LOG", log).replace("STEP", QByteArray::number(qint64(double(size) * pace / 60)));
    };
    tools.add("ffmpeg", encoder(2.0));
    EXPECT_EQ(failureOf([&] { compressVideo(context(), source, VideoSize::p1080); }), "Already as small as it gets");
    // Stopped at a tenth of the clip, long before it had written as much as the source.
    EXPECT_GE(tools.lines("times"), 6);
    EXPECT_LE(tools.lines("times"), 9);
    EXPECT_FALSE(QFile::exists(path("paced compressed.mp4")));
    expectNoTemporaryFiles();

    // Just under the source's pace: never stopped, and the copy is kept.
    QFile::remove(tools.file("times"));
    tools.add("ffmpeg", encoder(0.9));
    const QString kept = compressVideo(context(), source, VideoSize::p1080);
    EXPECT_EQ(tools.lines("times"), 60);
    EXPECT_EQ(QFileInfo(kept).fileName(), "paced compressed.mp4");
    EXPECT_LT(QFileInfo(kept).size(), size);
    QFile::remove(kept);
    expectNoTemporaryFiles();
}

TEST_F(VideoTools, CropCutsTheUprightPicture)
{
    // Shown upright, the coded left half (red) is on top: the bottom half is all blue.
    const QString source = clip("halves.mp4", halves());
    const QString cropped = cropVideo(context(), source, QRectF(0, 0.5, 1, 0.5));
    EXPECT_EQ(QFileInfo(cropped).fileName(), "halves cropped.mp4");
    const auto info = probe(cropped);
    ASSERT_TRUE(info.video);
    EXPECT_FALSE(info.audio);
    EXPECT_EQ(info.video->uprightWidth(), 180);
    EXPECT_EQ(info.video->uprightHeight(), 160);
    EXPECT_NEAR(info.video->frameRate, 30, 0.01);
    auto grabber = platform::FrameGrabber::open(cropped);
    ASSERT_TRUE(grabber);
    const QImage picture = grabber->grab(0.5, 0, 0.1);
    for (const QPoint p : {QPoint(5, 5), QPoint(90, 80), QPoint(170, 150)}) {
        const QColor c = picture.pixelColor(p);
        EXPECT_GT(c.blue(), 200) << p.x() << "," << p.y();
        EXPECT_LT(c.red(), 60) << p.x() << "," << p.y();
    }

    // The whole of a portrait video stays portrait, with its sound.
    const auto whole = probe(cropVideo(context(), clip("portrait.mp4", portrait()), QRectF(0, 0, 1, 1)));
    ASSERT_TRUE(whole.video && whole.audio);
    EXPECT_EQ(whole.video->uprightWidth(), 180);
    EXPECT_EQ(whole.video->uprightHeight(), 320);
    EXPECT_NEAR(whole.duration, 2.0, frame());

    EXPECT_EQ(failureOf([&] { cropVideo(context(), clip("tone.m4a", soundOnly()), QRectF(0, 0, 1, 1)); }),
              "This file can't be read");
    expectNoTemporaryFiles();
}

TEST_F(VideoTools, SpeedChangesTheLengthAndKeepsTheKind)
{
    const QString source = clip("clip.mp4");
    struct Case {
        MediaSpeed speed;
        QString name;
        double length;
    };
    const Case cases[] = {
        {MediaSpeed::double_, "clip 2×.mp4", 1.0},
        {MediaSpeed::half, "clip 0.5×.mp4", 4.0},
        {MediaSpeed::faster, "clip 1.5×.mp4", 4.0 / 3},
    };
    for (const Case& c : cases) {
        const QString result = changeSpeed(context(), source, c.speed);
        EXPECT_EQ(QFileInfo(result).fileName(), c.name);
        const auto info = probe(result);
        ASSERT_TRUE(info.video && info.audio);
        EXPECT_NEAR(info.video->duration, c.length, frame()) << c.name.toStdString();
        EXPECT_NEAR(info.audio->duration, c.length, 0.05) << c.name.toStdString();
    }
    const QString song = changeSpeed(context(), clip("song.mp3", soundOnly()), MediaSpeed::faster);
    EXPECT_EQ(QFileInfo(song).fileName(), "song 1.5×.m4a");
    const auto info = probe(song);
    EXPECT_FALSE(info.video);
    ASSERT_TRUE(info.audio);
    EXPECT_NEAR(info.duration, 4.0 / 3, 0.05);
    expectNoTemporaryFiles();
}

TEST_F(VideoTools, JoinLaysFilesEndToEnd)
{
    // A landscape picture then a portrait one: the portrait one is fitted inside and centred.
    const QString joined = joinMedia(context(), {clip("clip.mp4"), clip("halves.mp4", halves())});
    EXPECT_EQ(QFileInfo(joined).fileName(), "clip joined.mp4");
    const auto info = probe(joined);
    ASSERT_TRUE(info.video && info.audio);
    EXPECT_EQ(info.video->uprightWidth(), 320);
    EXPECT_EQ(info.video->uprightHeight(), 180);
    EXPECT_NEAR(info.duration, 3.0, 0.05);
    EXPECT_NEAR(info.video->duration, 3.0, frame());
    auto grabber = platform::FrameGrabber::open(joined);
    const QImage second = grabber->grab(2.5, 0, 0.1);
    // 180 × 320 scaled by 0.5625 is about 101 wide: black margins, red above blue between.
    EXPECT_LT(qGray(second.pixel(40, 90)), 20);
    EXPECT_LT(qGray(second.pixel(280, 90)), 20);
    EXPECT_GT(second.pixelColor(160, 40).red(), 200);
    EXPECT_GT(second.pixelColor(160, 140).blue(), 200);

    // A sound first: the result is sound only, both sounds in order.
    const QString sound = joinMedia(context(), {clip("tone.m4a", soundOnly()), clip("clip.mp4")});
    EXPECT_EQ(QFileInfo(sound).fileName(), "tone joined.m4a");
    const auto soundInfo = probe(sound);
    EXPECT_FALSE(soundInfo.video);
    ASSERT_TRUE(soundInfo.audio);
    EXPECT_NEAR(soundInfo.duration, 4.0, 0.05);

    // Pictures without sound give no sound track.
    const auto mute = probe(joinMedia(context(), {clip("mute.mp4", noSound(1)), clip("mute2.mp4", noSound(1))}));
    ASSERT_TRUE(mute.video);
    EXPECT_FALSE(mute.audio);
    EXPECT_NEAR(mute.duration, 2.0, frame());

    EXPECT_EQ(failureOf([&] { joinMedia(context(), {clip("clip.mp4")}); }), "Drop two or more to join them");
    expectNoTemporaryFiles();
}

TEST_F(VideoTools, ConvertCopiesStreamsWhereTheyFit)
{
    const QString mov = clip("turned.mov", portrait());
    const QString mp4 = convertVideo(context(), mov, VideoFormat::mp4);
    EXPECT_EQ(QFileInfo(mp4).fileName(), "turned.mp4");
    const auto info = probe(mp4);
    ASSERT_TRUE(info.video && info.audio);
    // Copied as they are: the coded picture and its turn.
    EXPECT_EQ(info.video->width, 320);
    EXPECT_EQ(info.video->rotation, 90);
    EXPECT_EQ(QFileInfo(convertVideo(context(), mp4, VideoFormat::mp4)).fileName(), "turned 2.mp4");

    // PCM sound doesn't go into MP4 as it is: it is encoded instead.
    const QString pcm = clip("pcm.mov", clipWith([](ClipSpec& c) {
                                 c.seconds = 1;
                                 c.codecs = {"-c:a", "pcm_s16le"};
                             }));
    const auto encoded = probe(convertVideo(context(), pcm, VideoFormat::mp4));
    ASSERT_TRUE(encoded.audio);
    EXPECT_EQ(encoded.audio->codec, "aac");
    EXPECT_NEAR(encoded.duration, 1.0, 0.05);

    // A sound alone is no video: nothing picture-less is made.
    EXPECT_EQ(failureOf([&] { convertVideo(context(), clip("alone.m4a", soundOnly()), VideoFormat::mp4); }),
              "This file has no video");
    EXPECT_FALSE(QFileInfo::exists(path("alone.mp4")));
    expectNoTemporaryFiles();
}

TEST_F(VideoTools, TrimKeepsTheSpanInItsContainer)
{
    // Frames reordered by the encoder (B-frames): the stream copy may run a few frames past
    // the end, never more than a quarter of a second.
    const QString reordered = clip("reordered.m4v", clipWith([](ClipSpec& c) {
                                       c.seconds = 3;
                                       c.codecs = {"-preset", "medium", "-g", "30", "-f", "mp4"};
                                   }));
    ASSERT_GT(probe(reordered).video->reorderDelay, 0);
    struct Case {
        QString source;
        QString name;
        bool picture;
        double overrun;
    };
    const Case cases[] = {
        {reordered, "reordered trimmed.mp4", true, 0.25},
        {clip("clip.mov", seconds(3)), "clip trimmed.mov", true, 0},
        {clip("tone.wav", clipWith([](ClipSpec& c) {
                  c.picture = false;
                  c.seconds = 3;
              })),
         "tone trimmed.m4a", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString result = trimMedia(context(), c.source, QStringLiteral(" trimmed"), 0.5, 1.75);
        EXPECT_EQ(QFileInfo(result).fileName(), c.name);
        const auto info = probe(result);
        EXPECT_EQ(info.video.has_value(), c.picture);
        if (info.video) {
            EXPECT_GT(info.video->duration, 1.25 - frame());
            EXPECT_LT(info.video->duration, 1.25 + c.overrun + frame());
            // Copied, not encoded again: the encoder's settings note in the stream is the source's.
            QFile file(result);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_TRUE(bytes.contains("crf=23.0"));
            EXPECT_FALSE(bytes.contains("crf=18.0"));
        }
        ASSERT_TRUE(info.audio);
        EXPECT_NEAR(info.audio->duration, 1.25, 0.05);
    }
    expectNoTemporaryFiles();
}

TEST_F(VideoTools, SoundRemovedOrSavedAlone)
{
    const QString silent = removeSound(context(), clip("portrait.mp4", portrait()));
    EXPECT_EQ(QFileInfo(silent).fileName(), "portrait silent.mp4");
    const auto info = probe(silent);
    ASSERT_TRUE(info.video);
    EXPECT_FALSE(info.audio);
    EXPECT_EQ(info.video->rotation, 90);
    EXPECT_NEAR(info.duration, 2.0, frame());

    const QString sound = extractSound(context(), clip("clip.mp4"));
    EXPECT_EQ(QFileInfo(sound).fileName(), "clip.m4a");
    const auto soundInfo = probe(sound);
    EXPECT_FALSE(soundInfo.video);
    ASSERT_TRUE(soundInfo.audio);
    EXPECT_EQ(soundInfo.audio->codec, "aac");
    EXPECT_NEAR(soundInfo.duration, 2.0, 0.05);
    // AAC goes into M4A as it is: copied, not encoded a second time.
    EXPECT_EQ(soundPacketsDigest(sound), soundPacketsDigest(path("clip.mp4")));
    EXPECT_FALSE(soundPacketsDigest(sound).isEmpty());

    // Sound that M4A can't hold as it is becomes AAC.
    const QString pcm = extractSound(context(), clip("wav sound.mov", clipWith([](ClipSpec& c) {
                                                         c.codecs = {"-c:a", "pcm_s16le"};
                                                     })));
    EXPECT_EQ(QFileInfo(pcm).fileName(), "wav sound.m4a");
    const auto pcmInfo = probe(pcm);
    ASSERT_TRUE(pcmInfo.audio);
    EXPECT_EQ(pcmInfo.audio->codec, "aac");
    EXPECT_NEAR(pcmInfo.duration, 2.0, 0.05);

    EXPECT_EQ(failureOf([&] { extractSound(context(), clip("mute.mp4", noSound(1))); }), "This video has no sound");
    EXPECT_EQ(failureOf([&] { removeSound(context(), clip("tone.m4a", soundOnly())); }), "This file has no video");
    expectNoTemporaryFiles();
}

// A tool that hangs is stopped within the one limit of its job: the re-encode that follows a
// failed stream copy is not tried after a hang, and a GIF stops when ffmpeg stops reading.
TEST_F(VideoTools, AHungToolEndsTheJobWithinItsLimit)
{
    using namespace std::chrono_literals;
    const QString mov = clip("turned.mov", portrait());
    const QString longer = clip("long.mp4", seconds(4));
    const QString aac = clip("clip.mp4");
    kestrove::test::FakeTools tools;
    const QByteArray runs = QFile::encodeName(tools.file("runs"));
    tools.add("ffmpeg", "echo run >> '" + runs + "'\nwhile :; do echo out_time_us=0; sleep 0.1; done");
    JobContext ctx = context();
    ctx.toolTimeLimit = 1500ms;

    EXPECT_EQ(failureOf([&] { convertVideo(ctx, mov, VideoFormat::mp4); }), "ffmpeg took too long and was stopped");
    EXPECT_EQ(tools.lines("runs"), 1);
    EXPECT_EQ(failureOf([&] { removeSound(ctx, mov); }), "ffmpeg took too long and was stopped");
    EXPECT_EQ(tools.lines("runs"), 2);
    // A sound copy that hangs is not a sound that needs encoding.
    EXPECT_EQ(failureOf([&] { extractSound(ctx, aac); }), "ffmpeg took too long and was stopped");
    EXPECT_EQ(tools.lines("runs"), 3);

    tools.add("ffmpeg", "exec sleep 1000");
    EXPECT_EQ(failureOf([&] { makeGIF(ctx, longer); }), "ffmpeg took too long and was stopped");
    expectNoTemporaryFiles();
}
