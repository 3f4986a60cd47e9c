#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/error.h>
}

#include <QFile>

#include <mutex>

#include <cmath>
#include <cstring>

namespace kestrove::platform::ffmpeg {

const char* mediaFormatWhitelist()
{
    // Names of demuxers (a name matches a demuxer that lists it, as "mov" does for MP4, M4A
    // and 3GP). Kept to files that hold their own media.
    return "mov,matroska,webm,avi,flv,mpegts,mpeg,mpegvideo,ogg,wav,w64,aiff,flac,mp3,aac,ac3,eac3,"
           "caf,asf,amr,au,mxf,dv,h264,hevc,m4v,wv,ape,tta,dts,truehd,mlp,gsm,voc,rm,nut,ivf,"
           "yuv4mpegpipe,mjpeg,gif,dirac,smk,bink,xwma";
}

void InputCloser::operator()(AVFormatContext* context) const
{
    if (context) avformat_close_input(&context);
}

namespace {

// Whether the header has said all a stream copy needs to know of every stream. Only the
// QuickTime family's index states the frames' reordering too (from their composition times);
// other containers leave that to the decoder.
bool headerSaysAll(const AVFormatContext* input)
{
    if (std::strncmp(input->iformat->name, "mov,", 4) != 0) return false;
    if (input->ctx_flags & AVFMTCTX_NOHEADER) return false;
    if (input->duration == AV_NOPTS_VALUE || input->duration <= 0) return false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* codec = input->streams[i]->codecpar;
        if (codec->codec_id == AV_CODEC_ID_NONE) return false;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO && (codec->width <= 0 || codec->height <= 0)) return false;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO && (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0))
            return false;
    }
    return true;
}

} // namespace

Input openInput(const QString& path, bool headerOnly)
{
    // The library's own chatter goes to the terminal otherwise; failures are reported by us.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", mediaFormatWhitelist(), 0);
    AVFormatContext* raw = nullptr;
    // "file:" keeps a colon in the name from being read as a protocol.
    const QByteArray url = "file:" + QFile::encodeName(path);
    const int opened = avformat_open_input(&raw, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return nullptr;
    Input input(raw);
    if (headerOnly && headerSaysAll(raw)) return input;
    if (avformat_find_stream_info(raw, nullptr) < 0) return nullptr;
    return input;
}

int firstVideoStream(const AVFormatContext* input)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
        if (stream->codecpar->width <= 0 || stream->codecpar->height <= 0) continue;
        return static_cast<int>(i);
    }
    return -1;
}

int firstAudioStream(const AVFormatContext* input)
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return static_cast<int>(i);
    }
    return -1;
}

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

Orientation streamOrientation(const AVStream* stream)
{
    Orientation result;
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(int32_t)) return result;
    const auto* matrix = reinterpret_cast<const int32_t*>(data);
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise)) return result;
    int clockwise = static_cast<int>(std::lround(-counterClockwise)) % 360;
    if (clockwise < 0) clockwise += 360;
    // Only quarter turns are honoured, as every player does.
    result.clockwise = ((clockwise + 45) / 90 % 4) * 90;
    // A negative determinant of the 2x2 part means the matrix mirrors the picture as well.
    const double determinant = static_cast<double>(matrix[0]) * matrix[4] - static_cast<double>(matrix[1]) * matrix[3];
    result.mirrored = determinant < 0;
    return result;
}

} // namespace kestrove::platform::ffmpeg
