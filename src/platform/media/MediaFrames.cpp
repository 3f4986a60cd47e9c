/*
 * Picks single frames out of a video and turns them into upright RGB images. Opening builds one
 * state with demuxer, decoder and output sizes; each grab then reuses the frame it has, decodes
 * onward or seeks, and converts the chosen frame. Packets go through the decoder into `ahead`, a
 * slot for one frame, and from there into `last` once the frame is passed or returned. A grab
 * changes that state, so calls on one grabber must not overlap.
 */
#include "platform/media/MediaFrames.h"

#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace kestrove::platform {

namespace {

// FFmpeg's free functions take the address of the pointer and null it; here that is the deleter's
// own copy.
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

struct CodecFree {
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};

struct ScalerFree {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// Tolerance for comparing frame times that went through a time base.
constexpr double kTimeSlack = 1e-6;

} // namespace

// What a grabber keeps between calls. `input` is declared first and so destroyed last, after the
// decoder and frames made from it.
struct FrameGrabber::State {
    ffmpeg::Input input;
    std::unique_ptr<AVCodecContext, CodecFree> decoder;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    // A raw pointer, since sws_getCachedContext may free the context it is given and return
    // another; a smart pointer would free it twice.
    SwsContext* scaler = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    int64_t zero = 0; // the file's start, in stream time base
    ffmpeg::Orientation orientation;
    QSize upright; // size of returned pictures
    QSize scaled;  // size before the turn

    Frame last; // latest frame handed over, or passed on the way
    double lastTime = 0;
    Frame ahead; // decoded, not yet looked at
    double aheadTime = 0;
    bool positioned = false;
    // Set once the decoder was told to drain; no packet is read after that until a seek clears it.
    bool ended = false;

    ~State() { sws_freeContext(scaler); }

    // Seconds from the file's start, 0 for a frame without any timestamp. With a time base of
    // 1/90000 and `zero` at 9000, a timestamp of 99000 gives 1.0.
    double timeOf(const AVFrame* frame) const
    {
        int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame->pts;
        if (pts == AV_NOPTS_VALUE) return 0;
        return static_cast<double>(pts - zero) * av_q2d(timeBase);
    }

    // Lands on a key frame at or before the time, so the caller must decode forward from there.
    // Rounding down keeps the target from passing the time: 1.99 s at a time base of 1/25 is
    // 49.75, so 49.
    void seek(double seconds)
    {
        const int64_t target = zero + static_cast<int64_t>(std::floor(std::max(0.0, seconds) / av_q2d(timeBase)));
        av_seek_frame(input.get(), stream, target, AVSEEK_FLAG_BACKWARD);
        // The decoder still holds frames from the old position, and after the end it is draining;
        // flushing clears both so it takes packets again.
        avcodec_flush_buffers(decoder.get());
        last.reset();
        ahead.reset();
        ended = false;
        positioned = true;
    }

    // The next frame in presentation order, or none at the end of the stream.
    bool fillAhead()
    {
        // A frame nobody has taken stays in place, so calling again never skips one.
        if (ahead) return true;
        Frame frame(av_frame_alloc());
        for (;;) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == 0) {
                aheadTime = timeOf(frame.get());
                ahead = std::move(frame);
                return true;
            }
            // EAGAIN means the decoder wants more input. Any other result, or EAGAIN after
            // draining began, means no more frames.
            if (received != AVERROR(EAGAIN) || ended) return false;
            feedPacket();
        }
    }

    // Hands the decoder the next packet of our stream; at the end, tells it to drain.
    void feedPacket()
    {
        for (;;) {
            if (av_read_frame(input.get(), packet.get()) < 0) {
                ended = true;
                // The null packet makes the decoder give out the frames it held back for
                // reordering; without it the last few would be lost.
                avcodec_send_packet(decoder.get(), nullptr);
                return;
            }
            if (packet->stream_index != stream) {
                av_packet_unref(packet.get());
                continue;
            }
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped; the decoder picks up at the next one.
            if (sent == 0 || sent == AVERROR(EAGAIN)) return;
        }
    }

    // Moving leaves `ahead` empty, which makes the next fillAhead() decode. The time has to move
    // with the frame, as grab() compares both.
    void takeAhead()
    {
        last = std::move(ahead);
        lastTime = aheadTime;
    }

    // Scales to the size before the turn, then mirrors, then rotates. Null when the scaler or the
    // image can't be created.
    QImage picture(const AVFrame* frame)
    {
        // The context is reused while size and format stay the same; a stream that changes them
        // midway gets a new one, with the same output size.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      scaled.width(), scaled.height(), AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr,
                                      nullptr);
        if (!scaler) return {};
        // The stream's own colour matrix and range, so HD pictures keep their colours.
        const int space = frame->colorspace == AVCOL_SPC_UNSPECIFIED
                              ? (frame->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG)
                              : frame->colorspace;
        const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        int* inverse = nullptr;
        int* table = nullptr;
        int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
        // The current settings are read first because the setter takes them all at once; only the
        // source matrix and both ranges change, with full range for RGB.
        if (sws_getColorspaceDetails(scaler, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast,
                                     &saturation) >= 0) {
            sws_setColorspaceDetails(scaler, sws_getCoefficients(space), fullRange, table, 1, brightness, contrast,
                                     saturation);
        }
        QImage image(scaled, QImage::Format_RGB888);
        if (image.isNull()) return {};
        uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
        // QImage pads rows to four bytes, so the stride comes from the image: 101 pixels take 303
        // bytes but a row is 304.
        int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        if (orientation.mirrored) image = image.mirrored(true, false);
        if (orientation.clockwise != 0) {
            image = image.transformed(QTransform().rotate(orientation.clockwise));
        }
        return image;
    }
};

FrameGrabber::FrameGrabber(std::unique_ptr<State> state) : state_(std::move(state))
{}
FrameGrabber::~FrameGrabber() = default;

std::unique_ptr<FrameGrabber> FrameGrabber::open(const QString& path, QSize fitWithin)
{
    auto state = std::make_unique<State>();
    state->input = ffmpeg::openInput(path);
    if (!state->input) return nullptr;
    state->stream = ffmpeg::firstVideoStream(state->input.get());
    if (state->stream < 0) return nullptr;
    AVStream* stream = state->input->streams[state->stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    state->decoder.reset(avcodec_alloc_context3(codec));
    if (!state->decoder || avcodec_parameters_to_context(state->decoder.get(), stream->codecpar) < 0) return nullptr;
    state->decoder->thread_count = 0;
    if (avcodec_open2(state->decoder.get(), codec, nullptr) < 0) return nullptr;
    for (unsigned i = 0; i < state->input->nb_streams; ++i) {
        if (static_cast<int>(i) != state->stream) state->input->streams[i]->discard = AVDISCARD_ALL;
    }
    state->timeBase = stream->time_base;
    // Time zero is the container's start, not the video stream's, so a picture that begins after
    // the sound keeps its delay. A start of 500000 microseconds becomes 45000 at a time base of
    // 1/90000.
    if (state->input->start_time != AV_NOPTS_VALUE) {
        state->zero = av_rescale_q(state->input->start_time, AV_TIME_BASE_Q, stream->time_base);
    } else if (stream->start_time != AV_NOPTS_VALUE) {
        state->zero = stream->start_time;
    }
    state->orientation = ffmpeg::streamOrientation(stream);

    const AVRational sar = av_guess_sample_aspect_ratio(state->input.get(), stream, nullptr);
    const double aspect = sar.num > 0 && sar.den > 0 ? av_q2d(sar) : 1.0;
    double width = stream->codecpar->width * aspect;
    double height = stream->codecpar->height;
    const bool quarter = state->orientation.clockwise % 180 != 0;
    if (quarter) std::swap(width, height);
    double scale = 1;
    // A 1920x1080 stream with a quarter turn is 1080x1920 here; within 640x640 the scale is 1/3,
    // giving 360x640 upright and 640x360 before the turn. The 1.0 prevents enlarging.
    if (fitWithin.width() > 0 && fitWithin.height() > 0) {
        scale = std::min({1.0, fitWithin.width() / width, fitWithin.height() / height});
    }
    const int outWidth = std::max(1, static_cast<int>(std::lround(width * scale)));
    const int outHeight = std::max(1, static_cast<int>(std::lround(height * scale)));
    state->upright = QSize(outWidth, outHeight);
    state->scaled = quarter ? QSize(outHeight, outWidth) : state->upright;
    return std::unique_ptr<FrameGrabber>(new FrameGrabber(std::move(state)));
}

QSize FrameGrabber::frameSize() const
{
    return state_->upright;
}

QImage FrameGrabber::grab(double seconds, double before, double after)
{
    State& s = *state_;
    const double low = seconds - before - kTimeSlack;
    const double high = seconds + after + kTimeSlack;
    // Asking again for a window that holds the latest frame costs no decoding.
    if (s.last && s.lastTime >= low && s.lastTime <= high) return s.picture(s.last.get());
    // Going back, or far ahead, is quicker by seeking than by decoding every frame between.
    const double current = s.ahead ? s.aheadTime : s.lastTime;
    // With the latest decoded frame at 2.0 s, a window from 5.0 is reached by decoding on, one
    // from 7.0 by seeking. The seek aims at the window's start, so that its first frame isn't
    // jumped over.
    if (!s.positioned || (s.last && s.lastTime > high) || low - current > 4.0) {
        s.seek(low);
    }
    for (;;) {
        if (!s.fillAhead()) break;
        // Frames before the window still pass through `last`, which leaves the one on display at
        // hand if the window turns out empty.
        if (s.aheadTime < low) {
            s.takeAhead();
            continue;
        }
        if (s.aheadTime <= high) {
            s.takeAhead();
            return s.picture(s.last.get());
        }
        // This frame starts after the window and stays in `ahead` for a later call. With frames at
        // 0.5 and 1.0 and a window of 0.6 to 0.8, the one at 0.5 is returned.
        break;
    }
    // No frame starts in the window: the one on display then, or the first one when the time
    // lies before every frame.
    if (s.last) return s.picture(s.last.get());
    if (s.ahead) return s.picture(s.ahead.get());
    return {};
}

} // namespace kestrove::platform
