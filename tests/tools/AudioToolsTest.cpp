/*
 * Checks sound conversion, compression and waveform peaks, partly on plain numbers and partly on
 * real files. The tests on files make a short clip from a spec, hand it to the tool with the
 * fixture's context, and probe what was written. Results carry the source's name, so steps within
 * a test depend on order: a later one may read an earlier result, and a taken name gets a number.
 * Refused input has to raise a ToolError with the exact text and leave no temporary file behind.
 */
#include "MediaToolsSupport.h"

#include "tools/AudioTools.h"
#include "tools/ToolError.h"

#include <QDataStream>
#include <QFileInfo>

using namespace kestrove;
using kestrove::testing::ClipSpec;
using kestrove::testing::clipWith;
using Codec = platform::AudioEncoding::Codec;

namespace {

// The codec becomes the value of a "-c:a" argument, so it takes encoder names such as "pcm_s24le",
// which also set the clip's sample depth.
ClipSpec sound(int rate, const QString& codec, double seconds = 1, int channels = 2)
{
    return clipWith([&](ClipSpec& c) {
        c.picture = false;
        c.seconds = seconds;
        c.sampleRate = rate;
        c.channels = channels;
        c.codecs = {"-c:a", codec};
    });
}

// A 16-bit mono WAV file holding exactly these samples.
QString writeWav(const QString& path, const std::vector<qint16>& samples)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    // WAV numbers are little-endian, while QDataStream writes big-endian unless told otherwise.
    // The four-letter tags go through writeRawData because the stream's << would put a length
    // before them.
    out.setByteOrder(QDataStream::LittleEndian);
    const quint32 bytes = quint32(samples.size() * 2);
    out.writeRawData("RIFF", 4);
    // This size leaves out the first 8 bytes of the file: ten samples are 20 bytes, so 56 is
    // written here and the whole file is 64 bytes long.
    out << quint32(36 + bytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << bytes;
    for (qint16 s : samples) out << s;
    return path;
}

// GoogleTest fails a suite that mixes TEST and TEST_F, so a plain TEST can't be added under this
// name.
class AudioTools : public kestrove::testing::MediaSuite {};

} // namespace

TEST(AudioWriter, SettingsFollowTheSource)
{
    struct Case {
        AudioFormat format;
        int rate, channels, depth;
        std::optional<qint64> bitRate;
        Codec codec;
        int outRate, outDepth;
        qint64 outBitRate;
        bool bigEndian;
    };
    // An empty bit rate means the source's is unknown: 96 kHz stereo then gets 192000 and 22050 Hz
    // mono 48000, while a known 64000 is kept. M4A brings 96000 Hz down to 48000 but leaves 22050
    // alone. A depth of 0 becomes 16, and 32 is cut to 24.
    const Case cases[] = {
        {AudioFormat::m4a, 96000, 2, 24, {}, Codec::aac, 48000, 24, 192000, false},
        {AudioFormat::m4a, 22050, 1, 16, {}, Codec::aac, 22050, 16, 48000, false},
        {AudioFormat::m4a, 44100, 2, 0, 64000, Codec::aac, 44100, 16, 64000, false},
        {AudioFormat::wav, 48000, 2, 32, {}, Codec::pcm, 48000, 24, 0, false},
        {AudioFormat::aiff, 44100, 2, 16, {}, Codec::pcm, 44100, 16, 0, true},
        {AudioFormat::aiff, 44100, 2, 0, {}, Codec::pcm, 44100, 16, 0, true},
        {AudioFormat::flac, 96000, 6, 24, {}, Codec::flac, 96000, 24, 0, false},
    };
    for (const Case& c : cases) {
        const auto e = audioWriterSettings(c.format, c.rate, c.channels, c.depth, c.bitRate);
        SCOPED_TRACE(int(c.format));
        EXPECT_EQ(e.codec, c.codec);
        EXPECT_EQ(e.sampleRate, c.outRate);
        EXPECT_EQ(e.channels, c.channels);
        EXPECT_EQ(e.bigEndian, c.bigEndian);
        if (c.codec == Codec::aac) {
            EXPECT_EQ(e.bitRate, c.outBitRate);
        } else {
            EXPECT_EQ(e.bitDepth, c.outDepth);
        }
    }
}

TEST_F(AudioTools, ConvertsKeepingTheLengthAndDepth)
{
    const QString take = clip("take.wav", sound(96000, "pcm_s24le"));
    struct Case {
        AudioFormat format;
        QString name, codec;
        int rate;
    };
    // The source already holds the name take.wav in that folder, so the WAV result becomes "take
    // 2.wav".
    const Case cases[] = {
        // 96 kHz goes to 48 kHz by resampling: still one second long.
        {AudioFormat::m4a, "take.m4a", "aac", 48000},
        {AudioFormat::flac, "take.flac", "flac", 96000},
        {AudioFormat::aiff, "take.aiff", "pcm_s24be", 96000},
        {AudioFormat::wav, "take 2.wav", "pcm_s24le", 96000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString result = convertAudio(context(), take, c.format);
        EXPECT_EQ(QFileInfo(result).fileName(), c.name);
        const auto info = probe(result);
        ASSERT_TRUE(info.audio);
        EXPECT_EQ(info.audio->codec, c.codec);
        EXPECT_EQ(info.audio->sampleRate, c.rate);
        EXPECT_EQ(info.audio->channels, 2);
        EXPECT_NEAR(info.duration, 1.0, 0.03);
    }
    // Reads the FLAC file that the loop above wrote. The lossy source further down is the loop's
    // take.m4a, so both cases have to stay in the table.
    EXPECT_EQ(probe(path("take.flac")).audio->bitDepth, 24);
    // A lossy source has no depth of its own: 16 bits.
    EXPECT_EQ(probe(convertAudio(context(), path("take.m4a"), AudioFormat::wav)).audio->codec, "pcm_s16le");
    // The sound of a video converts too.
    EXPECT_NEAR(probe(convertAudio(context(), clip("clip.mp4"), AudioFormat::flac)).duration, 2.0, 0.03);

    const QString words = path("words.mp3");
    QFile file(words);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a sound at all");
    file.close();
    // ADD_FAILURE doesn't throw, so a conversion that wrongly succeeds is reported and the check
    // for temporary files still runs.
    try {
        convertAudio(context(), words, AudioFormat::wav);
        ADD_FAILURE() << "converted a file that holds no sound";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.text(), "This file can't be read");
    }
    expectNoTemporaryFiles();
}

TEST_F(AudioTools, CompressKeepsOnlyASmallerFile)
{
    const QString take = clip("long take.wav", sound(44100, "pcm_s16le", 3));
    const QString small = compressAudio(context(), take, AudioSize::small);
    EXPECT_EQ(QFileInfo(small).fileName(), "long take compressed.m4a");
    // 64 kbit/s for 3 s is 24 kB of sound, plus the container.
    EXPECT_NEAR(double(QFileInfo(small).size()), 24000, 6000);
    EXPECT_EQ(probe(small).audio->codec, "aac");

    // At 48 kbit/s the source is already so thin that the best setting can't make it smaller,
    // which has to end in an error and no "thin compressed.m4a".
    const QString thin = clip("thin.m4a", clipWith([](ClipSpec& c) {
                                  c.picture = false;
                                  c.codecs = {"-b:a", "48k"};
                              }));
    try {
        compressAudio(context(), thin, AudioSize::best);
        ADD_FAILURE() << "kept a larger file";
    } catch (const ToolError& error) {
        EXPECT_EQ(error.text(), "Already as small as it gets");
    }
    EXPECT_FALSE(QFile::exists(path("thin compressed.m4a")));
    expectNoTemporaryFiles();
}

TEST(Waveform, BucketsLookAtTheStartOfEachStretch)
{
    // 110 buckets of 10000 frames: only the first 4096 of each count.
    std::vector<float> samples(1'100'000, 0.01f);
    samples[3 * 10000 + 5000] = 0.9f; // past the block: unseen
    samples[5 * 10000 + 100] = 0.5f;
    // Frame 4095 is the last one of the bucket that counts.
    samples[7 * 10000 + 4095] = 0.25f;
    PeakBuckets buckets(qint64(samples.size()), 110);
    buckets.add(samples.data(), qsizetype(samples.size()));
    const auto peaks = buckets.peaks();
    ASSERT_EQ(peaks.size(), 110u);
    // Peaks are relative to the loudest one seen, 0.5: bucket 7 gives 0.25 / 0.5 = 0.5, and bucket
    // 3, with its 0.9 unseen, gives 0.01 / 0.5 = 0.02.
    EXPECT_DOUBLE_EQ(peaks[5], 1.0);
    EXPECT_DOUBLE_EQ(peaks[7], 0.5);
    EXPECT_NEAR(peaks[3], 0.02, 1e-6);

    // Fewer frames than buckets: one frame a bucket, the rest read the last frame.
    const float ten[] = {0.1f, -0.2f, 0.3f, 0, 0, 0, 0, 0, 0, -0.6f};
    PeakBuckets few(10, 110);
    few.add(ten, 10);
    EXPECT_TRUE(few.done());
    const auto short_ = few.peaks();
    ASSERT_EQ(short_.size(), 110u);
    // The sign is dropped: -0.2 against the loudest, -0.6, gives a third.
    EXPECT_NEAR(short_[1], 0.2 / 0.6, 1e-6);
    EXPECT_DOUBLE_EQ(short_[9], 1.0);
    EXPECT_DOUBLE_EQ(short_[109], 1.0);

    // Silence is not blown up to full scale.
    const std::vector<float> quiet(500, 0.001f);
    // 0.001 comes out as 0.1 and not as 1.0, so the divisor here is 0.01 and not the loudest
    // sample.
    PeakBuckets silent(500, 110);
    silent.add(quiet.data(), 500);
    for (double p : silent.peaks()) EXPECT_NEAR(p, 0.1, 1e-6);
}

TEST_F(AudioTools, WaveformOfFiles)
{
    const QString ten = writeWav(path("ten.wav"), {0, 1000, 0, 0, 0, 0, 0, 0, 0, 2000});
    const auto peaks = waveformPeaks(ten, 110);
    ASSERT_EQ(peaks.size(), 110u);
    // 1000 against the loudest sample, 2000. Bucket 50 lies past the ten frames and reads the last
    // one, hence 1.0.
    EXPECT_DOUBLE_EQ(peaks[1], 0.5);
    EXPECT_DOUBLE_EQ(peaks[50], 1.0);

    // Pure zeros must give exact zeros, not the result of dividing nothing by nothing.
    const auto silent = waveformPeaks(writeWav(path("hush.wav"), std::vector<qint16>(300, 0)), 110);
    EXPECT_EQ(silent, std::vector<double>(110, 0.0));

    const auto video = waveformPeaks(clip("clip.mp4"), 110);
    // Stops here on an empty list, since max_element would then return an end iterator that can't
    // be read. A video without sound gives just such a list.
    ASSERT_EQ(video.size(), 110u);
    EXPECT_DOUBLE_EQ(*std::max_element(video.begin(), video.end()), 1.0);
    EXPECT_TRUE(waveformPeaks(clip("mute.mp4", clipWith([](ClipSpec& c) { c.sound = false; })), 110).empty());
}
