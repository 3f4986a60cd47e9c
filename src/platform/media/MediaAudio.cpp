/*
 * Decodes the first sound stream of a file, either to re-encode it into another file or to hand
 * its first channel out as floats. Decoder.run pushes frames to a callback and serves both uses.
 * When transcoding, each frame passes through the resampler into a sample queue, which is cut into
 * blocks of the encoder's size, and Writer sends the resulting packets to the muxer. Every stage
 * may hold samples back, so at the end they must be flushed in that same order. Transcoding
 * reports failures by throwing PlatformError, and owning pointers release the FFmpeg objects on
 * the way out.
 */
#include "platform/media/MediaAudio.h"

#include "platform/PlatformError.h"
#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace kestrove::platform {

namespace {

struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

struct ResamplerFree {
    void operator()(SwrContext* swr) const { swr_free(&swr); }
};

struct FifoFree {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// The context doesn't own its file handle, so that is closed first. After a successful transcode
// pb is already null and only the context is freed.
struct OutputFree {
    void operator()(AVFormatContext* output) const
    {
        if (!output) return;
        if (output->pb) avio_closep(&output->pb);
        avformat_free_context(output);
    }
};

// Adds the library's text only for a negative code, as other values aren't FFmpeg errors.
[[noreturn]] void fail(const QString& what, int code)
{
    throw PlatformError(code < 0 ? what + QStringLiteral(": ") + ffmpeg::errorText(code) : what);
}

// Zero and positive results pass, since many FFmpeg calls return counts.
void check(int code, const char* what)
{
    if (code < 0) fail(QString::fromUtf8(what), code);
}

// The first sound stream of a file and its opened decoder.
struct Decoder {
    ffmpeg::Input input;
    Codec codec;
    // Stays -1 until open finds a sound stream; duration and run need an open that returned true.
    int stream = -1;
    Packet packet{av_packet_alloc()};

    bool open(const QString& path)
    {
        input = ffmpeg::openInput(path);
        if (!input) return false;
        stream = ffmpeg::firstAudioStream(input.get());
        if (stream < 0) return false;
        const AVCodecParameters* parameters = input->streams[stream]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder) return false;
        codec.reset(avcodec_alloc_context3(decoder));
        if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0) return false;
        if (avcodec_open2(codec.get(), decoder, nullptr) < 0) return false;
        // Some files give only a channel count, while the resampler needs a real layout. The count
        // is saved first because the uninit clears it; 2 channels then become stereo.
        if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int channels = codec->ch_layout.nb_channels;
            av_channel_layout_uninit(&codec->ch_layout);
            av_channel_layout_default(&codec->ch_layout, channels);
        }
        // Lets the demuxer drop packets of other streams early; run still checks the index of
        // those it gets.
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            if (static_cast<int>(i) != stream) input->streams[i]->discard = AVDISCARD_ALL;
        }
        return true;
    }

    // Length in seconds: the stream's own if known, else the container's, else 0. A stream of
    // 441000 ticks at 1/44100 lasts 10 seconds.
    double duration() const
    {
        const AVStream* s = input->streams[stream];
        if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
            return static_cast<double>(s->duration) * av_q2d(s->time_base);
        if (input->duration != AV_NOPTS_VALUE && input->duration > 0)
            return static_cast<double>(input->duration) / AV_TIME_BASE;
        return 0;
    }

    // Hands every decoded frame to `use` in order; stops early when it returns false.
    // Returns the first error met while reading or decoding (0 at a clean end).
    int run(const std::function<bool(const AVFrame*)>& use)
    {
        Frame frame(av_frame_alloc());
        bool draining = false;
        for (;;) {
            // Takes out all ready frames before sending another packet, so the decoder has room
            // for it. One packet may yield several frames or none.
            int received = avcodec_receive_frame(codec.get(), frame.get());
            if (received == 0) {
                const bool more = use(frame.get());
                // The frame is reused, so the callback must not keep it or its data after
                // returning.
                av_frame_unref(frame.get());
                if (!more) return 0;
                continue;
            }
            if (received == AVERROR_EOF) return 0;
            if (received != AVERROR(EAGAIN)) return received;
            // The flush has been sent and there is nothing more to feed, so reading again would be
            // pointless.
            if (draining) return 0;
            const int read = av_read_frame(input.get(), packet.get());
            if (read == AVERROR_EOF) {
                draining = true;
                // A null packet tells the decoder that input is over; it then gives up the frames
                // it still holds and reports the end.
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (read < 0) return read;
            if (packet->stream_index == stream) {
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                // A damaged packet is skipped, as players do.
                if (sent < 0 && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(packet.get());
                    return sent;
                }
            }
            av_packet_unref(packet.get());
        }
    }
};

// One sample of the first channel, scaled so that full range is about -1 to 1. An unlisted format
// reads as silence.
float sampleAt(const AVFrame* frame, int index)
{
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format);
    // Planar data has a plane per channel, so the index is used directly; interleaved stereo has
    // sample 3 of the first channel at position 6.
    const int at = planar ? index : index * channels;
    const uint8_t* data = frame->extended_data[0];
    switch (av_get_packed_sample_fmt(format)) {
    // Unsigned samples have their zero at 128, so 192 becomes 0.5 and 64 becomes -0.5.
    case AV_SAMPLE_FMT_U8: return (static_cast<float>(data[at]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16: return static_cast<float>(reinterpret_cast<const int16_t*>(data)[at]) / 32768.0f;
    // Divides as double, since a float can't hold all 32 bits; only the result is rounded.
    case AV_SAMPLE_FMT_S32: return static_cast<float>(reinterpret_cast<const int32_t*>(data)[at] / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
        return static_cast<float>(static_cast<double>(reinterpret_cast<const int64_t*>(data)[at]) /
                                  9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(data)[at];
    case AV_SAMPLE_FMT_DBL: return static_cast<float>(reinterpret_cast<const double*>(data)[at]);
    default: return 0.0f;
    }
}

// The file name alone picks the container, whatever the letter case; null for an ending not
// listed.
const char* muxerFor(const QString& destination)
{
    const QString extension = QFileInfo(destination).suffix().toLower();
    if (extension == u"m4a") return "ipod";
    if (extension == u"wav") return "wav";
    if (extension == u"aiff" || extension == u"aif") return "aiff";
    if (extension == u"flac") return "flac";
    return nullptr;
}

// Any PCM depth above 16 is written as 24 bits. The byte order is the caller's choice and isn't
// checked against the container here.
AVCodecID encoderFor(const AudioEncoding& encoding)
{
    switch (encoding.codec) {
    case AudioEncoding::Codec::aac: return AV_CODEC_ID_AAC;
    case AudioEncoding::Codec::flac: return AV_CODEC_ID_FLAC;
    case AudioEncoding::Codec::pcm:
        if (encoding.bitDepth > 16) return encoding.bigEndian ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
        return encoding.bigEndian ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
    }
    return AV_CODEC_ID_NONE;
}

// Must agree with encoderFor, as an encoder refuses sample formats it doesn't take. There is no
// packed 24-bit sample format, so 24-bit sound travels in 32-bit samples.
AVSampleFormat sampleFormatFor(const AudioEncoding& encoding)
{
    switch (encoding.codec) {
    case AudioEncoding::Codec::aac: return AV_SAMPLE_FMT_FLTP;
    case AudioEncoding::Codec::flac:
    case AudioEncoding::Codec::pcm: return encoding.bitDepth > 16 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_S16;
    }
    return AV_SAMPLE_FMT_NONE;
}

// Writes encoded packets of one stream into the output.
class Writer {
public:
    // The three pointers are borrowed and must outlive the writer.
    Writer(AVFormatContext* output, AVCodecContext* encoder, AVStream* stream)
        : output_(output), encoder_(encoder), stream_(stream)
    {}

    // Encodes one frame and writes every packet that is ready. A null frame flushes the encoder,
    // after which it takes no more frames.
    void send(const AVFrame* frame)
    {
        check(avcodec_send_frame(encoder_, frame), "The sound couldn't be encoded");
        for (;;) {
            const int received = avcodec_receive_packet(encoder_, packet_.get());
            // The first code means the encoder wants more input, the second that its flush is
            // complete; neither is a failure.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            check(received, "The sound couldn't be encoded");
            // The muxer may have changed the stream's time base when writing the header, so times
            // are converted from the encoder's.
            av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // The muxer takes over the packet's data and leaves it blank, ready for the next
            // round.
            check(av_interleaved_write_frame(output_, packet_.get()), "The sound couldn't be written");
        }
    }

private:
    AVFormatContext* output_;
    AVCodecContext* encoder_;
    AVStream* stream_;
    Packet packet_{av_packet_alloc()};
};

} // namespace

void transcodeAudioFile(const QString& source, const QString& destination, const AudioEncoding& encoding,
                        const std::function<void(double)>& progress)
{
    Decoder decoder;
    if (!decoder.open(source)) throw PlatformError(QStringLiteral("No sound could be read from the file"));

    const char* muxer = muxerFor(destination);
    if (!muxer) throw PlatformError(QStringLiteral("Unknown audio file type"));
    AVFormatContext* rawOutput = nullptr;
    check(avformat_alloc_output_context2(&rawOutput, nullptr, muxer, nullptr), "The sound file couldn't be made");
    std::unique_ptr<AVFormatContext, OutputFree> output(rawOutput);

    const AVCodec* codec = avcodec_find_encoder(encoderFor(encoding));
    if (!codec) throw PlatformError(QStringLiteral("No encoder for this sound format"));
    Codec encoder(avcodec_alloc_context3(codec));
    if (!encoder) throw PlatformError(QStringLiteral("No encoder for this sound format"));
    encoder->sample_rate = encoding.sampleRate;
    encoder->sample_fmt = sampleFormatFor(encoding);
    av_channel_layout_default(&encoder->ch_layout, encoding.channels);
    // One tick per sample, so a block's time is simply the number of samples before it.
    encoder->time_base = AVRational{1, encoding.sampleRate};
    if (encoding.codec == AudioEncoding::Codec::aac) encoder->bit_rate = encoding.bitRate;
    // Tells the encoder how many bits of each sample count, which matters for 24-bit sound held in
    // 32-bit samples.
    if (encoding.codec != AudioEncoding::Codec::aac) encoder->bits_per_raw_sample = encoding.bitDepth > 16 ? 24 : 16;
    // Such containers keep the codec's setup data in their header, not in the packets. The flag
    // only works if set before the encoder is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(encoder.get(), codec, nullptr), "The sound encoder couldn't be started");

    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream) throw PlatformError(QStringLiteral("The sound file couldn't be made"));
    // Comes after opening the encoder, which fills in the setup data and frame size copied here.
    check(avcodec_parameters_from_context(stream->codecpar, encoder.get()), "The sound file couldn't be made");
    stream->time_base = encoder->time_base;

    const QByteArray url = "file:" + QFile::encodeName(destination);
    // Creates or empties the destination. The source, file type and encoder have been checked by
    // now, so those failures leave an existing file untouched.
    check(avio_open(&output->pb, url.constData(), AVIO_FLAG_WRITE), "The sound file couldn't be written");
    check(avformat_write_header(output.get(), nullptr), "The sound file couldn't be written");

    SwrContext* rawResampler = nullptr;
    check(swr_alloc_set_opts2(&rawResampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                              &decoder.codec->ch_layout, decoder.codec->sample_fmt, decoder.codec->sample_rate, 0,
                              nullptr),
          "The sound couldn't be converted");
    std::unique_ptr<SwrContext, ResamplerFree> resampler(rawResampler);
    check(swr_init(resampler.get()), "The sound couldn't be converted");

    // AAC wants blocks of a fixed size, usually 1024 samples. PCM encoders report 0 because any
    // size will do, and get 4096.
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 4096;
    // Only a starting size: the queue grows when more is written to it.
    std::unique_ptr<AVAudioFifo, FifoFree> fifo(
        av_audio_fifo_alloc(encoder->sample_fmt, encoding.channels, frameSize * 2));
    if (!fifo) throw PlatformError(QStringLiteral("Out of memory"));

    Writer writer(output.get(), encoder.get(), stream);
    Frame block(av_frame_alloc());
    int64_t written = 0;
    // Sends full blocks and keeps the rest queued: with blocks of 1024, 2500 samples give two and
    // leave 452. Only the last call passes true, because a short block is meant to come at the
    // very end.
    const auto writeBlocks = [&](bool all) {
        while (av_audio_fifo_size(fifo.get()) >= frameSize || (all && av_audio_fifo_size(fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo.get()));
            // The encoder may still refer to the previous block's samples, so each block gets a
            // fresh buffer.
            av_frame_unref(block.get());
            block->nb_samples = count;
            block->format = encoder->sample_fmt;
            block->sample_rate = encoder->sample_rate;
            check(av_channel_layout_copy(&block->ch_layout, &encoder->ch_layout), "Out of memory");
            check(av_frame_get_buffer(block.get(), 0), "Out of memory");
            if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(block->data), count) < count) {
                throw PlatformError(QStringLiteral("The sound couldn't be converted"));
            }
            block->pts = written;
            written += count;
            writer.send(block.get());
        }
    };

    // Resamples one frame into the queue; null draws out what the resampler held back while
    // changing the rate.
    const auto convert = [&](const AVFrame* frame) {
        // An upper bound that includes samples held from earlier frames; the number really made
        // may be smaller.
        const int capacity = swr_get_out_samples(resampler.get(), frame ? frame->nb_samples : 0);
        if (capacity <= 0) return;
        uint8_t** converted = nullptr;
        check(av_samples_alloc_array_and_samples(&converted, nullptr, encoding.channels, capacity, encoder->sample_fmt,
                                                 0),
              "Out of memory");
        const int made = swr_convert(resampler.get(), converted, capacity,
                                     frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                     frame ? frame->nb_samples : 0);
        if (made > 0) av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted), made);
        // Frees the samples, then the array of pointers to them, before the check below can throw.
        av_freep(&converted[0]);
        av_freep(&converted);
        check(made, "The sound couldn't be converted");
    };

    const double total = decoder.duration();
    const AVRational timeBase = decoder.input->streams[decoder.stream]->time_base;
    const int decoded = decoder.run([&](const AVFrame* frame) {
        convert(frame);
        writeBlocks(false);
        if (progress && total > 0 && frame->pts != AV_NOPTS_VALUE) {
            // With a time base of 1/44100, time 220500 in a 10 second file reports 0.5. Clamped,
            // since timestamps may start below zero or run past the stated length.
            progress(std::clamp(static_cast<double>(frame->pts) * av_q2d(timeBase) / total, 0.0, 1.0));
        }
        return true;
    });
    check(decoded, "The sound couldn't be read");
    // Each flush feeds the next stage: resampler to queue, queue to encoder, encoder to file.
    // Doing them out of order would lose the end of the sound.
    convert(nullptr);
    writeBlocks(true);
    writer.send(nullptr);
    check(av_write_trailer(output.get()), "The sound file couldn't be written");
    // Closed here and not left to OutputFree, so that an error in writing the last buffered bytes
    // is reported. It also clears pb, which prevents a second close.
    check(avio_closep(&output->pb), "The sound file couldn't be written");
}

// Passes the first channel on frame by frame at the file's own sample rate. False means that no
// sound stream could be opened; once one is, the result is true even if the sink stops early.
bool readFirstChannel(const QString& path, const std::function<bool(const float*, qsizetype)>& sink)
{
    Decoder decoder;
    if (!decoder.open(path)) return false;
    std::vector<float> samples;
    // A read error part way ends the stream: what came before it still counts.
    decoder.run([&](const AVFrame* frame) {
        // The buffer is reused for each frame, so the sink must copy what it wants to keep.
        samples.resize(static_cast<size_t>(frame->nb_samples));
        for (int i = 0; i < frame->nb_samples; ++i) samples[static_cast<size_t>(i)] = sampleAt(frame, i);
        return sink(samples.data(), static_cast<qsizetype>(samples.size()));
    });
    return true;
}

} // namespace kestrove::platform
