/*
 * Writes the sound of a media file in another format or as a smaller M4A, and reduces it to a row
 * of peaks for a waveform. Both conversions probe the source, derive the writer's settings and
 * transcode into a temporary file before handing it on for placement. The waveform path streams
 * the first channel through PeakBuckets, which carries its position from one chunk to the next.
 */
#include "tools/AudioTools.h"

#include "core/Texts.h"
#include "platform/media/MediaProbe.h"
#include "tools/MediaArguments.h"
#include "tools/MediaExport.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

constexpr qint64 kLongestPeakBlock = 4096;

} // namespace

platform::AudioEncoding audioWriterSettings(AudioFormat format, int sampleRate, int channels, int bitDepth,
                                            std::optional<qint64> bitRate)
{
    platform::AudioEncoding encoding;
    encoding.sampleRate = sampleRate;
    encoding.channels = channels;
    encoding.bitDepth = bitDepth > 16 ? 24 : 16;
    switch (format) {
    case AudioFormat::m4a:
        encoding.codec = platform::AudioEncoding::Codec::aac;
        encoding.sampleRate = std::min(sampleRate, kHighestAacRate);
        // A given rate is the total, while the default grows with the channels: stereo at 44100 Hz
        // gets 192000, mono at 22050 Hz gets 48000. The test uses the source's rate, not the
        // capped one.
        encoding.bitRate = bitRate ? *bitRate : qint64(sampleRate >= 44100 ? 96000 : 48000) * channels;
        break;
    case AudioFormat::wav:
        encoding.codec = platform::AudioEncoding::Codec::pcm;
        encoding.bigEndian = false;
        break;
    case AudioFormat::aiff:
        encoding.codec = platform::AudioEncoding::Codec::pcm;
        encoding.bigEndian = true;
        break;
    case AudioFormat::flac: encoding.codec = platform::AudioEncoding::Codec::flac; break;
    }
    return encoding;
}

void transcodeAudio(const JobContext& ctx, const QString& source, const QString& destination, AudioFormat format,
                    std::optional<qint64> bitRate)
{
    const std::optional<platform::MediaInfo> info = platform::probeMedia(source);
    if (!info || !info->audio || info->audio->sampleRate <= 0 || info->audio->channels <= 0) {
        throw ToolError(localize("This file can't be read"));
    }
    const platform::AudioStreamInfo& audio = *info->audio;
    MediaProgress progress(ctx);
    platform::transcodeAudioFile(source, destination,
                                 audioWriterSettings(format, audio.sampleRate, audio.channels, audio.bitDepth, bitRate),
                                 [&](double share) { progress.report(share); });
}

// If the transcode throws, the partial file is deleted and the same exception goes on; placement
// only sees a finished file.
QString convertAudio(const JobContext& ctx, const QString& file, AudioFormat format)
{
    const QString temp = tempURL(ctx, extension(format));
    try {
        transcodeAudio(ctx, file, temp, format);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return placeResult(ctx, temp, file, QString());
}

QString compressAudio(const JobContext& ctx, const QString& file, AudioSize size)
{
    const QString temp = tempURL(ctx, QStringLiteral("m4a"));
    try {
        transcodeAudio(ctx, file, temp, AudioFormat::m4a, qint64(rawValue(size)) * 1000);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    return keepIfSmaller(ctx, temp, file);
}

// 1000000 frames in 100 buckets give buckets of 10000 and blocks of 4096. With fewer frames than
// buckets the division gives 0, so a bucket is raised to 1 frame. block_ reads bucket_, so their
// declaration order matters.
PeakBuckets::PeakBuckets(qint64 length, int count)
    : length_(length),
      count_(std::max(0, count)),
      bucket_(std::max<qint64>(1, count > 0 ? length / count : 1)),
      block_(std::min(bucket_, kLongestPeakBlock)),
      peaks_(static_cast<size_t>(std::max(0, count)), 0.0f)
{}

void PeakBuckets::add(const float* samples, qsizetype count)
{
    for (qsizetype n = 0; n < count; ++n, ++seen_) {
        if (seen_ >= length_) return;
        const float value = std::abs(samples[n]);
        last_ = value;
        const qint64 bucket = seen_ / bucket_;
        // With buckets of 10000 and blocks of 4096, frame 14000 counts for bucket 1 and frame
        // 15000 is skipped. Frames left over by the division fall past the last bucket.
        if (bucket < count_ && seen_ - bucket * bucket_ < block_) {
            peaks_[size_t(bucket)] = std::max(peaks_[size_t(bucket)], value);
        }
    }
}

bool PeakBuckets::done() const
{
    // Buckets that start past the end read from the last frame, so that one is needed too.
    const qint64 lastStart = qint64(count_ - 1) * bucket_;
    if (lastStart > length_ - 1) return seen_ >= length_;
    // Lets reading end early: for 1000000 frames in 100 buckets, after frame 994096.
    return seen_ >= std::min(length_, lastStart + block_);
}

std::vector<double> PeakBuckets::peaks() const
{
    if (count_ == 0 || seen_ == 0) return {};
    std::vector<double> result(peaks_.begin(), peaks_.end());
    // Only at the true end is last_ the final frame. With 50 frames in 100 buckets, buckets 50 to
    // 99 repeat it.
    if (seen_ >= length_) {
        for (int i = 0; i < count_; ++i) {
            if (qint64(i) * bucket_ > length_ - 1) result[size_t(i)] = last_;
        }
    }
    const double largest = *std::max_element(result.begin(), result.end());
    // A largest peak of 0.5 turns 0.25 into 0.5, while one of 0.001 becomes just 0.1.
    const double divisor = largest < 0.01 ? 0.01 : largest;
    for (double& peak : result) peak /= divisor;
    return result;
}

std::vector<double> waveformPeaks(const QString& file, int count)
{
    const std::optional<platform::MediaInfo> info = platform::probeMedia(file);
    if (!info || !info->audio || count <= 0) return {};
    qint64 length = info->audio->frames;
    // PeakBuckets needs the length up front, so an unknown one costs an extra pass over the whole
    // sound.
    if (length <= 0) {
        // The container doesn't say: count the frames first.
        platform::readFirstChannel(file, [&](const float*, qsizetype n) {
            length += n;
            return true;
        });
    }
    if (length <= 0) return {};
    PeakBuckets buckets(length, count);
    platform::readFirstChannel(file, [&](const float* samples, qsizetype n) {
        buckets.add(samples, n);
        return !buckets.done();
    });
    return buckets.peaks();
}

} // namespace kestrove
