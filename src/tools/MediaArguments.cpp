/*
 * Turns an export request and a file's probed streams into the argument list for one ffmpeg run;
 * nothing is run here and no state is kept between calls. ffmpeg applies an option to the next
 * file named, so a list is built in a fixed order: general options, input options, the input,
 * stream maps and encoders, then the output. The single-file builders choose streams by the
 * indexes in the probe and leave out a missing one. Compositions instead become a filter graph:
 * one chain per part, joined end to end, then changed in speed, with the last labels mapped to the
 * encoders.
 */
#include "tools/MediaArguments.h"

#include "platform/media/FfmpegCommand.h"

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

// Encoder settings. "Highest quality" is H.264 at a quality level that looks the same as its
// source to most eyes; the size presets aim lower, as a smaller file is their point.
constexpr int kHighestQualityCrf = 18;
// CRF counts the other way from a bit rate: a higher number gives a smaller, coarser picture, so
// 23 lies below 18 in quality.
constexpr int kCompressCrf = 23;
constexpr const char* kHighestQualityAudio = "192k";
constexpr const char* kCompressAudio = "128k";

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. The negative corners in
// placement() are rounded this way too.
long roundAway(double value)
{
    return std::lround(value);
}

// The prefix makes ffmpeg take the rest as a plain path. Without it, a name such as "a:b.mp4"
// would be read as protocol "a", and one starting with a dash as an option.
QString fileUrl(const QString& path)
{
    return QStringLiteral("file:") + path;
}

// With -n ffmpeg refuses to overwrite, so the output path must not exist yet. Progress goes to the
// standard output, while the log is held to errors.
QStringList head()
{
    return {"-nostdin", "-hide_banner", "-nostats", "-loglevel", "error", "-n", "-progress", "pipe:1"};
}

QStringList input(const QString& path, const std::optional<TimeSpan>& span = std::nullopt)
{
    // Both whitelists are input options and count only for the next -i, so they must come before
    // it.
    QStringList args{"-protocol_whitelist", "file", "-format_whitelist",
                     QString::fromLatin1(platform::ffmpeg::mediaFormatWhitelist())};
    // Placed before -i, -ss seeks in the input, and the output's times start again from zero. Only
    // the start of the span is used here; exportArguments adds the length.
    if (span && span->start > 0) args << "-ss" << secondsText(span->startSeconds());
    args << "-i" << fileUrl(path);
    return args;
}

QStringList output(Container container, const QString& path)
{
    // The muxer is named outright, so the format doesn't hang on the path's extension. "ipod" is
    // ffmpeg's name for its M4A writer.
    const char* muxer = container == Container::mp4 ? "mp4" : container == Container::mov ? "mov" : "ipod";
    // The index goes first, so the file plays while it is still coming in.
    return {"-movflags", "+faststart", "-f", muxer, fileUrl(path)};
}

QString stream(int index)
{
    return QStringLiteral("0:%1").arg(index);
}

// A smaller copy carries no place, as compressed pictures carry none; what it is and when it
// was made go with it. Mapping the tags by hand keeps the creation time, which the command
// drops from tags it copies on its own; the tags that say where are then taken out.
QStringList withoutPlace()
{
    return {"-map_metadata", "0",
            "-metadata",     "location=",
            "-metadata",     "location-eng=",
            "-metadata",     "com.apple.quicktime.location.ISO6709="};
}

QStringList aac(const char* bitRate, int sourceRate)
{
    QStringList args{"-c:a", "aac", "-b:a", bitRate};
    // A source at 96000 Hz is brought down to 48000, while one at 44100 gets no -ar and keeps its
    // rate.
    if (sourceRate > kHighestAacRate) args << "-ar" << QString::number(kHighestAacRate);
    return args;
}

QStringList x264(int crf)
{
    // yuv420p stores colour at half the width and height, so both sides must be even by the time
    // the picture reaches this encoder.
    return {"-c:v", "libx264", "-preset", "medium", "-crf", QString::number(crf), "-pix_fmt", "yuv420p"};
}

// The picture as the filters get it: decoded, turned upright, pixels not yet square.
QSize turnedCodedSize(const platform::VideoStreamInfo& video)
{
    // A quarter turn either way swaps the sides: 1920x1080 with rotation 90 or -90 gives
    // 1080x1920, while 0 and 180 leave it alone.
    return video.rotation % 180 == 0 ? QSize(video.width, video.height) : QSize(video.height, video.width);
}

// A scale to even sides when the encoder needs them and the picture has an odd side.
QStringList evenPicture(const platform::VideoStreamInfo& video)
{
    const QSize size = turnedCodedSize(video);
    // An empty list adds nothing to the arguments, so an even picture goes through without a scale
    // filter. Otherwise each side is rounded by itself: 1921x1080 becomes 1922x1080.
    if (size.width() % 2 == 0 && size.height() % 2 == 0) return {};
    return {"-vf", QStringLiteral("scale=%1:%2").arg(evenLength(size.width())).arg(evenLength(size.height()))};
}

QString layoutFor(int channels)
{
    // Any other count, 0 and 4 included, becomes stereo.
    switch (channels) {
    case 1: return QStringLiteral("mono");
    case 6: return QStringLiteral("5.1");
    case 8: return QStringLiteral("7.1");
    default: return QStringLiteral("stereo");
    }
}

} // namespace

TimeSpan TimeSpan::fromSeconds(double start, double end)
{
    // Each end is rounded to the nearest tick by itself: 1.001 s is 600.6 ticks and becomes 601.
    return {static_cast<qint64>(std::llround(start * scale)), static_cast<qint64>(std::llround(end * scale))};
}

QString extensionOf(Container container)
{
    switch (container) {
    case Container::mp4: return QStringLiteral("mp4");
    case Container::mov: return QStringLiteral("mov");
    case Container::m4a: return QStringLiteral("m4a");
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new container isn't handled.
    return {};
}

QString secondsText(double seconds)
{
    // Negative times become 0. Six decimals are always written, so the loop below meets the point
    // before it can eat a zero of the whole part: "10.000000" ends as "10", not "1".
    QString text = QString::number(std::max(0.0, seconds), 'f', 6);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

int evenLength(double length)
{
    // 5 halves to 2.5, rounds to 3 and gives 6; 0 would give 0, so the floor of 2 steps in.
    return std::max(2, static_cast<int>(2 * roundAway(length * 0.5)));
}

int clampedFrameRate(double rate, int lowest, int highest)
{
    // Written as a negation so that NaN is caught along with zero and negative rates; std::clamp
    // would let NaN through to the rounding.
    if (!(rate > 0)) rate = lowest;
    return static_cast<int>(roundAway(std::clamp(rate, double(lowest), double(highest))));
}

QStringList exportArguments(const QString& source, const platform::MediaInfo& info, ExportPreset preset,
                            Container container, const std::optional<TimeSpan>& span, const QString& out)
{
    QStringList args = head() + input(source, span);
    switch (preset) {
    case ExportPreset::passthrough:
        // Capital V leaves out cover pictures, and the question marks keep ffmpeg from failing
        // when a kind of stream is absent. Every sound stream is copied here, whereas the
        // re-encodes below take only the probed one.
        args << "-map"
             << "0:V?"
             << "-map"
             << "0:a?"
             << "-c"
             << "copy";
        break;
    case ExportPreset::highestQuality:
        if (info.video)
            args << "-map" << stream(info.video->index) << evenPicture(*info.video) << x264(kHighestQualityCrf);
        if (info.audio)
            args << "-map" << stream(info.audio->index) << aac(kHighestQualityAudio, info.audio->sampleRate);
        break;
    case ExportPreset::m4aSound:
        if (info.audio)
            args << "-map" << stream(info.audio->index) << aac(kHighestQualityAudio, info.audio->sampleRate);
        break;
    }
    // A length, not an end time, because input() has already moved to the start: a span from 600
    // to 1500 ticks gives -ss 1 and -t 1.5.
    if (span) args << "-t" << secondsText(span->seconds());
    return args + output(container, out);
}

// soundCopyArguments copies the stream whatever its codec, so this test belongs before it.
bool fitsM4a(const platform::AudioStreamInfo& audio)
{
    return audio.codec == u"aac" || audio.codec == u"alac";
}

QStringList soundCopyArguments(const QString& source, const platform::MediaInfo& info, const QString& out)
{
    QStringList args = head() + input(source);
    if (info.audio)
        args << "-map" << stream(info.audio->index) << "-c:a"
             << "copy";
    return args + output(Container::m4a, out);
}

QStringList silentArguments(const QString& source, const platform::MediaInfo& info, ExportPreset preset,
                            Container container, const QString& out)
{
    QStringList args = head() + input(source);
    if (info.video) {
        // An explicit map turns off ffmpeg's own choice of streams, and that is what keeps the
        // sound out.
        args << "-map" << stream(info.video->index);
        // Any preset other than passthrough encodes the picture, m4aSound included.
        if (preset == ExportPreset::passthrough)
            args << "-c"
                 << "copy";
        else
            args << evenPicture(*info.video) << x264(kHighestQualityCrf);
    }
    return args + output(container, out);
}

QSize fittedSize(double width, double height, SizeLimit limit)
{
    const double longSide = std::max(width, height);
    const double shortSide = std::min(width, height);
    double factor = 1;
    // Comparing long with long and short with short lets one limit serve both orientations:
    // 1080x1920 in a 1280 by 720 limit gets factor 2/3 and becomes 720x1280. A side of zero or
    // less keeps factor 1 and avoids the division.
    if (longSide > 0 && shortSide > 0) factor = std::min({1.0, limit.longSide / longSide, limit.shortSide / shortSide});
    // Evening comes last, so an odd side can still grow by one pixel: 101 becomes 102.
    return {evenLength(width * factor), evenLength(height * factor)};
}

QStringList compressArguments(const QString& source, const platform::MediaInfo& info, SizeLimit limit,
                              const QString& out, qint64 mostBytes)
{
    QStringList args = head() + input(source);
    if (info.video) {
        const QSize size = fittedSize(info.video->uprightWidth(), info.video->uprightHeight(), limit);
        // The scale filter keeps the old display shape by changing the pixel aspect; setsar=1 then
        // declares the pixels square, as the upright size expects.
        args << "-map" << stream(info.video->index) << "-vf"
             << QStringLiteral("scale=%1:%2,setsar=1").arg(size.width()).arg(size.height()) << x264(kCompressCrf);
    }
    if (info.audio) args << "-map" << stream(info.audio->index) << aac(kCompressAudio, info.audio->sampleRate);
    if (mostBytes > 0) args << "-fs" << QString::number(mostBytes);
    return args + withoutPlace() + output(Container::mp4, out);
}

// Raw frames carry no header, so size, pixel format and rate must stand before -i, and each frame
// must be exactly width × height × 3 bytes: 230400 for 320x240. The palette is ready only after
// the last frame, so the other branch of the split holds the frames in memory until then, and a
// longer clip needs more. -nostdin in head() only turns off key commands and doesn't stop the pipe
// from being read.
QStringList gifArguments(QSize frameSize, int framesPerSecond, const QString& out)
{
    // One palette made for the whole clip, then each frame mapped onto it.
    return head() + QStringList{"-f",
                                "rawvideo",
                                "-pix_fmt",
                                "rgb24",
                                "-s",
                                QStringLiteral("%1x%2").arg(frameSize.width()).arg(frameSize.height()),
                                "-framerate",
                                QString::number(framesPerSecond),
                                "-protocol_whitelist",
                                "pipe",
                                "-i",
                                "pipe:0",
                                "-filter_complex",
                                "split[a][b];[a]palettegen=stats_mode=full[p];[b][p]paletteuse",
                                "-loop",
                                "0",
                                "-f",
                                "gif",
                                fileUrl(out)};
}

// The size in `encoding` is for the picture before its turn: a 1920x1080 stream shown upright by a
// quarter turn is planned as 1280x720, not 720x1280. -noautorotate is an input option and so
// stands before the input.
QStringList fitArguments(const QString& source, const platform::MediaInfo& info, const FitEncoding& encoding,
                         const QString& out)
{
    // The picture keeps its coded orientation and the display turn travels along (no
    // autorotate), so the result plays upright without being turned twice.
    QStringList args = head() + QStringList{"-noautorotate"} + input(source);
    if (info.video) {
        // The planned size is used as it comes, with no evening here, so both sides must already
        // be even for yuv420p.
        args << "-map" << stream(info.video->index) << "-vf"
             << QStringLiteral("scale=%1:%2").arg(encoding.width).arg(encoding.height) << "-c:v"
             << "libx264"
             << "-preset"
             << "medium"
             << "-profile:v"
             << "high"
             << "-b:v" << QString::number(encoding.videoBitRate) << "-pix_fmt"
             << "yuv420p";
    }
    if (info.audio && encoding.audioBitRate > 0) {
        args << "-map" << stream(info.audio->index) << "-c:a"
             << "aac"
             << "-b:a" << QString::number(encoding.audioBitRate) << "-ar"
             << "44100"
             << "-ac"
             << "2";
    }
    return args + withoutPlace() + output(Container::mp4, out);
}

double Composition::duration() const
{
    double total = 0;
    for (const CompositionPart& part : parts) total += part.duration;
    // Parts of 10 s and 20 s at speed 2 last 15 s. The speed must not be zero. exportComposition
    // passes this result on as the expected length of the run.
    return total / speed;
}

VideoComposition makeVideoComposition(int frameRate, double width, double height, double duration,
                                      std::vector<TransformStep> steps)
{
    // The fields are filled in the order the struct declares them, which isn't the order of the
    // parameters; a new field in VideoComposition has to be matched here.
    return {width, height, frameRate, duration, std::move(steps)};
}

namespace {

// The placement in force at a time: the last step at or before it.
TransformStep stepAt(const VideoComposition& video, double time)
{
    // Before the first step, or with no steps, the defaults hold: scale 1 at the top-left corner.
    TransformStep found;
    for (const TransformStep& step : video.steps) {
        // The loop runs to the end and the last match wins, so the steps must be in time order.
        // The small tolerance absorbs rounding in summed part lengths, which could land just short
        // of a step's time.
        if (step.time <= time + 1e-6) found = step;
    }
    return found;
}

// The filters that draw one upright picture on the canvas: scaled, cut to what falls on the
// canvas, placed, the rest black. Empty when nothing of it is on the canvas.
QString placement(const platform::VideoStreamInfo& video, const VideoComposition& canvas, const TransformStep& step)
{
    const long width = roundAway(video.uprightWidth() * step.scale);
    const long height = roundAway(video.uprightHeight() * step.scale);
    const long canvasWidth = roundAway(canvas.width);
    const long canvasHeight = roundAway(canvas.height);
    const long x = roundAway(step.x);
    const long y = roundAway(step.y);
    // A negative corner becomes a cut, a positive one a margin. An 800x600 picture at (-100, 50)
    // on a 1280x720 canvas loses 100 columns on the left, shows 700x600 and sits at (0, 50),
    // giving crop=700:600:100:0 and pad=1280:720:0:50.
    const long left = std::max(0L, x), top = std::max(0L, y);
    const long cutLeft = std::max(0L, -x), cutTop = std::max(0L, -y);
    const long shownWidth = std::min(width - cutLeft, canvasWidth - left);
    const long shownHeight = std::min(height - cutTop, canvasHeight - top);
    if (shownWidth <= 0 || shownHeight <= 0) return {};

    QStringList filters;
    const QSize turned = turnedCodedSize(video);
    // Compared with the size the filters receive, not the upright size, so pixels that aren't
    // square force a scale as well.
    if (width != turned.width() || height != turned.height() || video.pixelAspect != 1.0) {
        filters << QStringLiteral("scale=%1:%2").arg(width).arg(height);
    }
    // concat refuses inputs whose pixel aspects differ, so each picture is marked square even when
    // nothing was scaled.
    filters << QStringLiteral("setsar=1");
    if (cutLeft || cutTop || shownWidth < width || shownHeight < height) {
        // Without exact=1 the crop filter rounds to whole colour samples in yuv420p, and an odd
        // offset or size would shift by a pixel.
        filters << QStringLiteral("crop=%1:%2:%3:%4:exact=1").arg(shownWidth).arg(shownHeight).arg(cutLeft).arg(cutTop);
    }
    if (left || top || shownWidth < canvasWidth || shownHeight < canvasHeight) {
        filters << QStringLiteral("pad=%1:%2:%3:%4:black").arg(canvasWidth).arg(canvasHeight).arg(left).arg(top);
    }
    return filters.join(u',');
}

// Size, pixel format and pixel aspect match those of the placed pictures, so concat can join them.
// The colour source has no end of its own; d gives it one.
QString blackPicture(const VideoComposition& canvas, double seconds)
{
    return QStringLiteral("color=c=black:s=%1x%2:r=%3:d=%4,format=yuv420p,setsar=1")
        .arg(roundAway(canvas.width))
        .arg(roundAway(canvas.height))
        .arg(canvas.frameRate)
        .arg(secondsText(seconds));
}

} // namespace

QStringList compositionArguments(const Composition& composition, const std::optional<VideoComposition>& video,
                                 bool audioOnly, const QString& out)
{
    QStringList args = head();
    // One input for each part, even when a path comes twice, so input k is part k. The [k:index]
    // labels below rely on this.
    for (const CompositionPart& part : composition.parts) args << input(part.path);

    const bool withVideo = composition.hasVideo && !audioOnly;
    const bool withAudio = composition.hasAudio;
    const bool several = composition.parts.size() > 1;

    // Sound of every part in one format, so the parts can follow each other.
    int rate = 0, channels = 0;
    bool sameChannels = true;
    for (const CompositionPart& part : composition.parts) {
        if (!part.sound || !part.info.audio) continue;
        rate = std::max(rate, part.info.audio->sampleRate);
        // Mixed channel counts fall back to stereo: mono with 5.1 gives stereo, while 5.1
        // throughout stays 5.1. The rate is the highest found, so 44100 with 48000 gives 48000.
        if (channels && channels != part.info.audio->channels) sameChannels = false;
        channels = std::max(channels, part.info.audio->channels);
    }
    // Without any sound the rate is still 0 here; the lower bound gives the silent source a usable
    // one.
    rate = std::clamp(rate, 8000, kHighestAacRate);
    const QString layout = layoutFor(sameChannels ? channels : 2);

    // The canvas of a composition without placements is the first picture, upright.
    VideoComposition canvas;
    if (video) {
        canvas = *video;
    } else {
        for (const CompositionPart& part : composition.parts) {
            if (!part.picture || !part.info.video) continue;
            // Only the first part with a picture counts. Its turned coded size is taken, so a lone
            // even-sized file needs no scaling.
            const QSize turned = turnedCodedSize(*part.info.video);
            canvas.width = evenLength(turned.width());
            canvas.height = evenLength(turned.height());
            canvas.frameRate = clampedFrameRate(part.info.video->frameRate, 1, 240);
            break;
        }
    }

    QStringList graph;
    QString joined;
    // The start of the current part on the timeline, before the change of speed; the times of the
    // placement steps are read on the same scale.
    double time = 0;
    for (size_t k = 0; k < composition.parts.size(); ++k) {
        const CompositionPart& part = composition.parts[k];
        const QString length = secondsText(part.duration);
        if (withVideo) {
            QString chain;
            if (part.picture && part.info.video) {
                QString filters;
                if (video) {
                    // The placement is looked up once, at the part's start, and holds for the
                    // whole part, so steps belong where parts begin.
                    filters = placement(*part.info.video, canvas, stepAt(*video, time));
                    // Nothing may be added to an empty result, since emptiness is the sign below
                    // to draw black instead.
                    if (!filters.isEmpty()) filters += QStringLiteral(",fps=%1").arg(canvas.frameRate);
                } else {
                    const QSize turned = turnedCodedSize(*part.info.video);
                    // "null" passes frames through unchanged. It must be there because the text
                    // added next begins with a comma and needs a filter before it.
                    filters =
                        turned == QSize(int(canvas.width), int(canvas.height))
                            ? QStringLiteral("null")
                            : QStringLiteral("scale=%1:%2").arg(roundAway(canvas.width)).arg(roundAway(canvas.height));
                }
                if (filters.isEmpty()) {
                    chain = blackPicture(canvas, part.duration);
                } else {
                    chain = QStringLiteral("[%1:%2]").arg(k).arg(part.info.video->index) + filters +
                            QStringLiteral(",format=yuv420p");
                    // Each part fills its whole length, so the next one starts on time.
                    if (several) {
                        // The last frame is repeated for a full part length and the surplus cut
                        // off: a picture of 4.9 s in a 5 s part grows to 9.9 s, then is trimmed to
                        // 5. The clock restarts at zero, as concat expects of each segment.
                        chain += QStringLiteral(
                                     ",tpad=stop_mode=clone:stop_duration=%1,trim=duration=%1,setpts=PTS-STARTPTS")
                                     .arg(length);
                    }
                }
            } else {
                chain = blackPicture(canvas, part.duration);
            }
            graph << chain + QStringLiteral("[v%1]").arg(k);
            // concat reads its inputs part by part, picture before sound: [v0][a0][v1][a1]. The
            // picture's label must therefore be added before the sound's.
            joined += QStringLiteral("[v%1]").arg(k);
        }
        if (withAudio) {
            QString chain;
            if (part.sound && part.info.audio) {
                chain = QStringLiteral("[%1:%2]aresample=%3,aformat=sample_fmts=fltp:channel_layouts=%4")
                            .arg(k)
                            .arg(part.info.audio->index)
                            .arg(rate)
                            .arg(layout);
                // Silence fills a short track up to the part's length; the trim after it cuts a
                // long one.
                if (several) chain += QStringLiteral(",apad=whole_dur=%1").arg(length);
                chain += QStringLiteral(",atrim=duration=%1,asetpts=PTS-STARTPTS").arg(length);
            } else {
                // The silent source never ends by itself, so the trim is what stops it.
                chain = QStringLiteral("anullsrc=r=%1:cl=%2,atrim=duration=%3").arg(rate).arg(layout).arg(length);
            }
            graph << chain + QStringLiteral("[a%1]").arg(k);
            joined += QStringLiteral("[a%1]").arg(k);
        }
        time += part.duration;
    }

    // A single part skips concat, so its own labels are already the result.
    QString videoOut = QStringLiteral("v0"), audioOut = QStringLiteral("a0");
    if (several) {
        graph << joined +
                     QStringLiteral("concat=n=%1:v=%2:a=%3")
                         .arg(composition.parts.size())
                         .arg(withVideo ? 1 : 0)
                         .arg(withAudio ? 1 : 0) +
                     (withVideo ? QStringLiteral("[v]") : QString()) + (withAudio ? QStringLiteral("[a]") : QString());
        videoOut = QStringLiteral("v");
        audioOut = QStringLiteral("a");
    }
    if (composition.speed != 1.0) {
        // The sound keeps its pitch at the new speed.
        const QString factor = secondsText(composition.speed);
        // Back to the frame rate of the canvas: frames are dropped or repeated, and the last one
        // ends with the new length.
        if (withVideo)
            graph << QStringLiteral("[%1]setpts=PTS/%2,fps=%3[vs]").arg(videoOut, factor).arg(canvas.frameRate);
        // atempo changes the tempo directly, so the speed must lie in the range that filter
        // accepts.
        if (withAudio) graph << QStringLiteral("[%1]atempo=%2[as]").arg(audioOut, factor);
        // A graph label can be read only once, so the mapping has to move on to the new names.
        // Both are set even if one track is absent; the checks below keep its name from being
        // used.
        videoOut = QStringLiteral("vs");
        audioOut = QStringLiteral("as");
    }

    args << "-filter_complex" << graph.join(u';');
    // No evening happens here, so the canvas must already have even sides.
    if (withVideo) args << "-map" << QStringLiteral("[%1]").arg(videoOut) << x264(kHighestQualityCrf);
    if (withAudio) {
        // aac() isn't needed, as the graph has already held the sample rate to 48 kHz.
        args << "-map" << QStringLiteral("[%1]").arg(audioOut) << "-c:a"
             << "aac"
             << "-b:a" << kHighestQualityAudio;
    }
    // exportComposition picks the temporary file's extension by the same rule; the two must change
    // together.
    return args + output(audioOnly || !withVideo ? Container::m4a : Container::mp4, out);
}

} // namespace kestrove
