/*
 * Makes short clips with known properties, sends them through the audio transcoder and the
 * first-channel reader, and checks the written files with probeMedia. The later tests drive
 * runFfmpeg directly with their own argument lists and check how a run ends: well, failed, stopped
 * by its rule or timed out. An FfmpegJob carries the arguments, limits and callbacks in, and an
 * FfmpegOutcome brings the end and the error text back. The last test puts a shell script in
 * ffmpeg's place to get a run that hangs.
 */
#include "platform/media/MediaAudio.h"
#include "platform/PlatformError.h"
#include "platform/media/FfmpegCommand.h"
#include "platform/media/MediaProbe.h"
#include "support/FakeTools.h"
#include "support/MediaClips.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace kestrove;
using namespace kestrove::platform;
using kestrove::testing::ClipSpec;
using kestrove::testing::clipWith;
using kestrove::testing::makeClip;

namespace {

// Makes a clip with sound only. Rate and codec have no defaults because the tests calculate with
// them.
QString makeSound(const QString& path, int rate, const QString& codec, double seconds = 1, int channels = 2)
{
    return makeClip(path, clipWith([&](ClipSpec& c) {
                        c.picture = false;
                        c.seconds = seconds;
                        c.sampleRate = rate;
                        c.channels = channels;
                        c.codecs = {"-c:a", codec};
                    }));
}

} // namespace

TEST(MediaAudio, WritesEachEncodingAtTheRateAsked)
{
    QTemporaryDir folder;
    // 96 kHz and 24 bits, so the cases below include both kept and lowered rates and depths.
    const QString source = makeSound(folder.filePath("high.wav"), 96000, "pcm_s24le", 2);
    struct Case {
        QString name;
        AudioEncoding encoding;
        QString codec;
        int rate;
    };
    // The flag after the bit depth asks for big-endian samples, which turns the 16-bit AIFF case
    // into pcm_s16be.
    const Case cases[] = {
        // Resampled from 96 kHz, never relabelled: the length stays 2 s.
        {"a.m4a", {AudioEncoding::Codec::aac, 48000, 2, 16, false, 192000}, "aac", 48000},
        {"a.wav", {AudioEncoding::Codec::pcm, 96000, 2, 24, false, 0}, "pcm_s24le", 96000},
        {"a.aiff", {AudioEncoding::Codec::pcm, 96000, 2, 16, true, 0}, "pcm_s16be", 96000},
        {"a.flac", {AudioEncoding::Codec::flac, 96000, 2, 24, false, 0}, "flac", 96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString target = folder.filePath(c.name);
        // Starts at 0, so the check below also fails if progress is never reported.
        double lastShare = 0;
        transcodeAudioFile(source, target, c.encoding, [&](double share) { lastShare = share; });
        const auto info = probeMedia(target);
        ASSERT_TRUE(info && info->audio);
        EXPECT_EQ(info->audio->codec, c.codec);
        EXPECT_EQ(info->audio->sampleRate, c.rate);
        EXPECT_EQ(info->audio->channels, 2);
        // The source has 192000 frames per channel; merely labelled as 48 kHz they would last 4 s.
        // The 0.03 s of play leaves room for an AAC frame of 1024 samples, about 0.021 s at 48
        // kHz.
        EXPECT_NEAR(info->duration, 2.0, 0.03);
        EXPECT_GT(lastShare, 0.9);
    }
    // The PCM codec names tell the sample size, but "flac" does not, so its depth is checked
    // separately.
    EXPECT_EQ(probeMedia(folder.filePath("a.flac"))->audio->bitDepth, 24);
}

TEST(MediaAudio, RefusesWhatHasNoSound)
{
    QTemporaryDir folder;
    const QString silent = makeClip(folder.filePath("silent.mp4"), clipWith([](ClipSpec& c) { c.sound = false; }));
    // The two report missing sound differently: the transcoder throws, the reader returns false.
    EXPECT_THROW(transcodeAudioFile(silent, folder.filePath("out.m4a"), {}), PlatformError);
    EXPECT_FALSE(readFirstChannel(silent, [](const float*, qsizetype) { return true; }));
}

TEST(MediaAudio, StreamsTheFirstChannel)
{
    QTemporaryDir folder;
    // The sine source plays at an eighth of full scale.
    const QString source = makeSound(folder.filePath("tone.wav"), 8000, "pcm_s16le", 0.5, 1);
    // Gathered over all calls, as the callback gets one block at a time.
    qsizetype frames = 0;
    float peak = 0;
    ASSERT_TRUE(readFirstChannel(source, [&](const float* samples, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) peak = std::max(peak, std::abs(samples[i]));
        frames += count;
        return true;
    }));
    // 8000 samples a second for 0.5 s make 4000. The peak of 0.125 shows that full scale is 1.0 in
    // the samples handed out.
    EXPECT_EQ(frames, 4000);
    EXPECT_NEAR(peak, 0.125, 0.005);
    EXPECT_EQ(probeMedia(source)->audio->frames, 4000);

    qsizetype seen = 0;
    readFirstChannel(source, [&](const float*, qsizetype count) {
        seen += count;
        // Returning false ends the reading early, so fewer than the 4000 frames are seen.
        return false;
    });
    EXPECT_LT(seen, 4000);
}

TEST(FfmpegCommand, ReportsProgressFailureAndTimeOut)
{
    FfmpegJob job;
    job.arguments = {"-nostdin",  "-loglevel", "error",
                     "-progress", "pipe:1",    "-f",
                     "lavfi",     "-i",        "testsrc2=size=64x64:rate=25:duration=2",
                     "-f",        "null",      "-"};
    // Progress is a share of this length: the source ends at 2 s, so the last share must be close
    // to 1.
    job.expectedSeconds = 2;
    std::vector<double> shares;
    job.progress = [&](double share) { shares.push_back(share); };
    const FfmpegOutcome done = runFfmpeg(job);
    EXPECT_TRUE(done.ok());
    ASSERT_FALSE(shares.empty());
    EXPECT_NEAR(shares.back(), 1.0, 0.05);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));

    // The same job is used again with only its arguments replaced.
    job.arguments = {"-nostdin", "-loglevel", "error", "-i", "file:/nonexistent/clip.mp4", "-f", "null", "-"};
    const FfmpegOutcome failed = runFfmpeg(job);
    EXPECT_EQ(failed.end, FfmpegOutcome::End::failed);
    EXPECT_FALSE(failed.errors.isEmpty());

    // A run that outlasts its limit is stopped, not waited for.
    job.arguments = {"-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i", "testsrc2=duration=30",
                     "-f",       "null",      "-"};
    // With -re the 30 s source is read at its natural speed, so it cannot finish before this
    // limit.
    job.timeLimit = std::chrono::seconds(1);
    EXPECT_EQ(runFfmpeg(job).end, FfmpegOutcome::End::timedOut);
}

TEST(FfmpegCommand, StopsWhereItsRuleSays)
{
    QTemporaryDir folder;
    FfmpegJob job;
    // A report every 0.1 s gives the stop rule frequent chances, and -re keeps the encoder from
    // finishing the clip first.
    job.arguments = QStringList{"-nostdin", "-loglevel", "error", "-progress", "pipe:1", "-stats_period", "0.1"} +
                    QStringList{"-re", "-f", "lavfi", "-i", "testsrc2=size=160x90:rate=25:duration=30"} +
                    QStringList{"-c:v", "libx264", "-preset", "ultrafast", folder.filePath("clip.mkv")};
    std::vector<FfmpegPosition> seen;
    // Both conditions are needed: a muxer can hold data back, so 1 s may be encoded before any
    // byte is written.
    job.stopWhen = [&](const FfmpegPosition& at) {
        seen.push_back(at);
        return at.seconds >= 1 && at.bytes > 0;
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runFfmpeg(job).end, FfmpegOutcome::End::stopped);
    // Read in real time, the whole clip would take 30 s.
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_FALSE(seen.empty());
    EXPECT_GE(seen.back().seconds, 1);
    // Some overshoot is allowed, as the rule can act only when a report arrives.
    EXPECT_LT(seen.back().seconds, 5);
    EXPECT_GT(seen.back().bytes, 0);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].bytes, seen[i - 1].bytes);
}

TEST(FfmpegCommand, FeedsItsInput)
{
    QTemporaryDir folder;
    FfmpegJob job;
    const QString out = folder.filePath("grey.mp4");
    // Raw video has no header, so pixel format, size and rate must be given before the input they
    // describe.
    job.arguments = {"-nostdin", "-loglevel", "error",   "-f",         "rawvideo", "-pix_fmt",
                     "gray",     "-s",        "16x16",   "-framerate", "10",       "-i",
                     "pipe:0",   "-c:v",      "libx264", "-pix_fmt",   "yuv420p",  "file:" + out};
    int frames = 0;
    // Each call gives one frame of 16 x 16 single-byte pixels, 256 bytes, and nullopt ends the
    // input. Seven frames at 10 a second make the 0.7 s expected below.
    job.input = [&]() -> std::optional<QByteArray> {
        if (frames == 7) return std::nullopt;
        ++frames;
        return QByteArray(16 * 16, char(frames * 20));
    };
    ASSERT_TRUE(runFfmpeg(job).ok());
    EXPECT_NEAR(probeMedia(out)->duration, 0.7, 0.01);
}

// A tool that stops taking its input, or one that hangs with a helper of its own: the run ends
// within its limits, and the helper ends with it.
TEST(FfmpegCommand, StopsAHungRunWithEverythingItStarted)
{
    using namespace std::chrono_literals;
    kestrove::test::FakeTools tools;
    const QString helper = tools.file("helper.pid");
    // Starts a background child, notes its pid, then becomes a sleep itself. Ending only the
    // process that was started would leave that child running.
    tools.add("ffmpeg", "sleep 1000 &\necho $! > '" + QFile::encodeName(helper) + "'\nexec sleep 1000");

    FfmpegJob feeding;
    feeding.timeLimit = 60s;
    feeding.silenceLimit = 1s;
    // The input never ends and the tool never reads it, so the pipe fills up and writing stalls.
    // The 1 s silence limit has to end the run, long before the 60 s one.
    feeding.input = [] { return std::optional<QByteArray>(QByteArray(1 << 20, 'x')); };
    EXPECT_EQ(runFfmpeg(feeding).end, FfmpegOutcome::End::timedOut);
    // Read before the second run, which overwrites the file.
    const pid_t first = kestrove::test::pidIn(helper);
    ASSERT_GT(first, 0);
    EXPECT_TRUE(kestrove::test::processEnded(first));

    FfmpegJob quiet;
    // Without input or a silence limit set here, the time limit does the stopping.
    quiet.timeLimit = 1s;
    EXPECT_EQ(runFfmpeg(quiet).end, FfmpegOutcome::End::timedOut);
    const pid_t second = kestrove::test::pidIn(helper);
    ASSERT_GT(second, 0);
    // A new pid shows that the second run started a helper of its own and that the file is not
    // left over from the first.
    EXPECT_NE(second, first);
    EXPECT_TRUE(kestrove::test::processEnded(second));
}
