/*
 * Describes a media file from its stream parameters and lays out its data along time from the
 * container's index. The two jobs are independent: each opens the file itself and keeps nothing
 * open afterwards. The index entries of all usable streams are merged into one rising curve, which
 * is then looked up by time. Durations and rates that the file doesn't state come out as 0.
 */
#include "platform/media/MediaProbe.h"

#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace kestrove::platform {

namespace {

// Unset, zero and negative values all give 0, so an unknown length never wins when the longest
// stream is sought.
double seconds(int64_t value, AVRational base)
{
    if (value == AV_NOPTS_VALUE || value <= 0) return 0;
    return static_cast<double>(value) * av_q2d(base);
}

// An unset rate has a zero numerator or denominator, and dividing could give NaN or infinity.
// 30000/1001 gives about 29.97.
double rate(AVRational r)
{
    return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0;
}

// The PCM test relies on FFmpeg numbering its PCM codecs together, from the first audio id up to
// the first ADPCM one.
int storedBitDepth(const AVCodecParameters* codec)
{
    // PCM codecs state their sample size; lossless coders carry the source's depth; lossy
    // ones have none.
    const bool pcm = codec->codec_id >= AV_CODEC_ID_FIRST_AUDIO && codec->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    if (pcm) return av_get_exact_bits_per_sample(codec->codec_id);
    switch (codec->codec_id) {
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_WAVPACK:
    case AV_CODEC_ID_APE:
    case AV_CODEC_ID_TTA: return std::max(0, codec->bits_per_raw_sample);
    default: return 0;
    }
}

} // namespace

// The pixel aspect stretches the coded width before any turn. 1440x1080 with an aspect of 4/3 is
// 1920 wide; after a quarter turn the width is 1080 and the height 1920.
double VideoStreamInfo::uprightWidth() const
{
    const double shown = width * pixelAspect;
    return rotation % 180 == 0 ? shown : height;
}

double VideoStreamInfo::uprightHeight() const
{
    const double shown = width * pixelAspect;
    return rotation % 180 == 0 ? height : shown;
}

std::optional<MediaInfo> probeMedia(const QString& path, ProbeDepth depth)
{
    const ffmpeg::Input input = ffmpeg::openInput(path, depth == ProbeDepth::header);
    if (!input) return std::nullopt;

    MediaInfo info;
    info.container = QString::fromUtf8(input->iformat->name);
    double longest = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        // Cover art is stored as a video stream too; skipping it keeps a song with a cover from
        // counting as a video.
        if (type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            ++info.videoStreams;
            longest = std::max(longest, seconds(stream->duration, stream->time_base));
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            ++info.audioStreams;
            longest = std::max(longest, seconds(stream->duration, stream->time_base));
        }
    }
    // The container's own length comes first, in microseconds; the longest stream stands in when
    // it is missing.
    info.duration = input->duration != AV_NOPTS_VALUE && input->duration > 0
                        ? static_cast<double>(input->duration) / AV_TIME_BASE
                        : longest;

    if (const int index = ffmpeg::firstVideoStream(input.get()); index >= 0) {
        const AVStream* stream = input->streams[index];
        const AVCodecParameters* codec = stream->codecpar;
        VideoStreamInfo video;
        video.index = index;
        video.width = codec->width;
        video.height = codec->height;
        // The cast is there because FFmpeg's function takes a non-const stream. An unknown aspect
        // leaves the default of 1.
        const AVRational sar = av_guess_sample_aspect_ratio(input.get(), const_cast<AVStream*>(stream), nullptr);
        if (sar.num > 0 && sar.den > 0) video.pixelAspect = av_q2d(sar);
        const ffmpeg::Orientation orientation = ffmpeg::streamOrientation(stream);
        video.rotation = orientation.clockwise;
        video.mirrored = orientation.mirrored;
        video.frameRate = rate(stream->avg_frame_rate);
        // Some files give no average rate; the stream's base rate is then the nearest figure.
        if (video.frameRate <= 0) video.frameRate = rate(stream->r_frame_rate);
        video.duration = seconds(stream->duration, stream->time_base);
        video.reorderDelay = codec->video_delay;
        video.codec = QString::fromUtf8(avcodec_get_name(codec->codec_id));
        // The name is null for an unknown format, and the field then stays empty.
        if (const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(codec->format))) {
            video.pixelFormat = QString::fromUtf8(name);
        }
        info.video = video;
    }
    if (const int index = ffmpeg::firstAudioStream(input.get()); index >= 0) {
        const AVStream* stream = input->streams[index];
        const AVCodecParameters* codec = stream->codecpar;
        AudioStreamInfo audio;
        audio.index = index;
        audio.sampleRate = codec->sample_rate;
        audio.channels = codec->ch_layout.nb_channels;
        audio.bitDepth = storedBitDepth(codec);
        audio.duration = seconds(stream->duration, stream->time_base);
        // Converts ticks to sample frames in integers: 2500 ticks of 1/1000 s at 44100 Hz make
        // 110250.
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && codec->sample_rate > 0) {
            audio.frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, codec->sample_rate});
        }
        audio.codec = QString::fromUtf8(avcodec_get_name(codec->codec_id));
        info.audio = audio;
    }
    return info;
}

std::optional<double> DataAlongTime::shareAt(double at) const
{
    if (points.size() < 2 || at < 0 || at > points.back().first) return std::nullopt;
    const auto after = std::upper_bound(points.begin(), points.end(), at,
                                        [](double t, const std::pair<double, double>& p) { return t < p.first; });
    return after == points.begin() ? 0.0 : std::prev(after)->second;
}

DataAlongTime dataAlongTime(const QString& path)
{
    const ffmpeg::Input input = ffmpeg::openInput(path, true);
    if (!input) return {};
    // Matroska reads its index on the first seek; until then it holds only what opening read.
    av_seek_frame(input.get(), -1, 0, AVSEEK_FLAG_BACKWARD);
    // The output's clock starts where the file's first stream does.
    const double start = input->start_time != AV_NOPTS_VALUE ? double(input->start_time) / AV_TIME_BASE : 0.0;
    struct Packet {
        double time;
        int64_t from, to; // where its data lies in the file
    };
    std::vector<Packet> packets;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        const int count = avformat_index_get_entries_count(stream);
        for (int e = 0; e < count; ++e) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream, e);
            // An entry without a time or a file position can't be placed on the curve.
            if (!entry || entry->timestamp == AV_NOPTS_VALUE || entry->pos < 0) continue;
            packets.push_back({double(entry->timestamp) * av_q2d(stream->time_base) - start, entry->pos,
                               entry->pos + std::max(0, entry->size)});
        }
    }
    if (packets.size() < 2) return {};
    // Entries were gathered stream by stream; the running maximum below needs them in time order
    // across streams.
    std::sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.time < b.time; });
    // Shares are measured between the first and last indexed byte, so headers before or after the
    // data don't count.
    int64_t first = packets.front().from, last = packets.front().to;
    for (const Packet& packet : packets) {
        first = std::min(first, packet.from);
        last = std::max(last, packet.to);
    }
    // An index made only of what opening the file read (a transport stream's, say) says
    // nothing of the rest.
    const double length = input->duration != AV_NOPTS_VALUE ? double(input->duration) / AV_TIME_BASE : 0.0;
    // The index must reach 90% of the length: in a file of 100 s, a last entry at 80 s is rejected
    // and one at 95 s accepted. A positive span also keeps the division below from dividing by
    // zero.
    if (last <= first || !(length > 0) || packets.back().time < 0.9 * length) return {};
    // The furthest the data reaches by each time: interleaved streams each add their part, and
    // a stream stored after another counts as reached early, which only ever makes the share
    // larger than it is.
    DataAlongTime along;
    // Taking the maximum keeps the share from falling when a later packet lies earlier in the
    // file. With data from 1000 to 5000, having reached 3000 gives 0.5.
    int64_t reached = first;
    for (const Packet& packet : packets) {
        reached = std::max(reached, packet.to);
        const double share = double(reached - first) / double(last - first);
        // Packets with the same time share one point, which takes the larger reach, so the times
        // in the curve strictly rise.
        if (!along.points.empty() && along.points.back().first == packet.time)
            along.points.back().second = share;
        else
            along.points.emplace_back(packet.time, share);
    }
    return along;
}

} // namespace kestrove::platform
