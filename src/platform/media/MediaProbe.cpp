#include "platform/media/MediaProbe.h"

#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

namespace kestrove::platform {

namespace {

double seconds(int64_t value, AVRational base)
{
    if (value == AV_NOPTS_VALUE || value <= 0) return 0;
    return static_cast<double>(value) * av_q2d(base);
}

double rate(AVRational r) { return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0; }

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
    case AV_CODEC_ID_TTA:
        return std::max(0, codec->bits_per_raw_sample);
    default:
        return 0;
    }
}

} // namespace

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
        if (type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            ++info.videoStreams;
            longest = std::max(longest, seconds(stream->duration, stream->time_base));
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            ++info.audioStreams;
            longest = std::max(longest, seconds(stream->duration, stream->time_base));
        }
    }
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
        const AVRational sar = av_guess_sample_aspect_ratio(input.get(), const_cast<AVStream*>(stream), nullptr);
        if (sar.num > 0 && sar.den > 0) video.pixelAspect = av_q2d(sar);
        const ffmpeg::Orientation orientation = ffmpeg::streamOrientation(stream);
        video.rotation = orientation.clockwise;
        video.mirrored = orientation.mirrored;
        video.frameRate = rate(stream->avg_frame_rate);
        if (video.frameRate <= 0) video.frameRate = rate(stream->r_frame_rate);
        video.duration = seconds(stream->duration, stream->time_base);
        video.reorderDelay = codec->video_delay;
        video.codec = QString::fromUtf8(avcodec_get_name(codec->codec_id));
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
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0 && codec->sample_rate > 0) {
            audio.frames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, codec->sample_rate});
        }
        audio.codec = QString::fromUtf8(avcodec_get_name(codec->codec_id));
        info.audio = audio;
    }
    return info;
}

} // namespace kestrove::platform
