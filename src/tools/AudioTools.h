#pragma once

#include "core/Action.h"
#include "platform/media/MediaAudio.h"
#include "tools/JobContext.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestrove {

// The sound of a source as the writer of an audio format takes it: AAC at the source's rate
// up to 48 kHz (resampled above), 96000 b/s a channel from 44.1 kHz up and 48000 below, or a
// constant `bitRate` for all channels; PCM and FLAC at 16 bits for sources of 16 bits or
// fewer (or an unknown depth, as for lossy sources) and 24 above; AIFF big-endian.
platform::AudioEncoding audioWriterSettings(AudioFormat format, int sampleRate, int channels, int bitDepth,
                                            std::optional<qint64> bitRate = std::nullopt);

// Writes the sound of `source` into `destination` in the format. Throws ToolError "This file
// can't be read" when the source has no sound, PlatformError when reading or writing fails.
void transcodeAudio(const JobContext& ctx, const QString& source, const QString& destination, AudioFormat format,
                    std::optional<qint64> bitRate = std::nullopt);

// The sound in another format under the same name with the format's extension.
QString convertAudio(const JobContext& ctx, const QString& file, AudioFormat format);

// AAC in M4A at 64, 96 or 128 kbit/s, " compressed", kept only when clearly smaller.
QString compressAudio(const JobContext& ctx, const QString& file, AudioSize size);

// The loudness of a media file in `count` buckets, each the largest sample of the first
// channel among the first 4096 frames of its bucket, scaled so the loudest is 1 (a near-silent
// file is not blown up: the divisor is at least 0.01). Empty when the file has no sound.
std::vector<double> waveformPeaks(const QString& file, int count);

// The bucket arithmetic of waveformPeaks over a stream of samples of a known length.
class PeakBuckets {
public:
    PeakBuckets(qint64 length, int count);
    void add(const float* samples, qsizetype count);
    // True once every bucket has had all the samples it looks at.
    bool done() const;
    std::vector<double> peaks() const;

private:
    qint64 length_;
    int count_;
    qint64 bucket_;
    qint64 block_;
    qint64 seen_ = 0;
    float last_ = 0;
    std::vector<float> peaks_;
};

} // namespace kestrove
