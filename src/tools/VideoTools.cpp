#include "tools/VideoTools.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/media/FfmpegCommand.h"
#include "platform/media/MediaFrames.h"
#include "tools/MediaExport.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace kestrove {

namespace {

constexpr int kGifFramesPerSecond = 12;
constexpr int kGifLargestSide = 540;
constexpr double kGifTolerance = 1.0 / 60;
// How much of the clip, and of the source's data, an encode must have passed before it may
// be judged by its pace.
constexpr double kFirstLook = 0.1;

[[noreturn]] void unreadable()
{
    throw ToolError(localize("This file can't be read"));
}
// A sound file read well is no video, and the card says that rather than "can't be read".
[[noreturn]] void noVideo()
{
    throw ToolError(localize("This file has no video"));
}

// The picture's rows packed tightly, as the raw-video input reads them.
QByteArray rgbRows(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    const qsizetype row = qsizetype(rgb.width()) * 3;
    QByteArray data(row * rgb.height(), Qt::Uninitialized);
    for (int y = 0; y < rgb.height(); ++y) std::copy_n(rgb.constScanLine(y), row, data.data() + row * y);
    return data;
}

SizeLimit limitOf(VideoSize size)
{
    switch (size) {
    case VideoSize::p1080: return {1920, 1080};
    case VideoSize::p720: return {1280, 720};
    case VideoSize::p480: return {640, 480};
    }
    return {1920, 1080};
}

} // namespace

int gifFrameCount(double seconds)
{
    const int count = static_cast<int>(std::floor(std::min(seconds, double(kGifSeconds)) * kGifFramesPerSecond));
    return count < 2 ? 1 : count;
}

QString makeGIF(const JobContext& ctx, const QString& video)
{
    const platform::MediaInfo info = readMedia(video);
    if (!info.video) noVideo();
    const double seconds = std::min(info.duration, double(kGifSeconds));
    if (!(seconds > 0)) unreadable();
    const int count = gifFrameCount(seconds);

    auto grabber = platform::FrameGrabber::open(video, QSize(kGifLargestSide, kGifLargestSide));
    if (!grabber) unreadable();
    QImage frame = grabber->grab(0, kGifTolerance, kGifTolerance);
    if (frame.isNull()) unreadable();

    const QString temp = tempURL(ctx, QStringLiteral("gif"));
    MediaProgress progress(ctx);
    int next = 0;
    const ToolClock clock(ctx, seconds);
    platform::FfmpegJob job;
    job.arguments = gifArguments(grabber->frameSize(), kGifFramesPerSecond, temp);
    job.timeLimit = clock.left();
    job.silenceLimit = clock.silence();
    job.input = [&]() -> std::optional<QByteArray> {
        if (next == count) return std::nullopt;
        if (next > 0) {
            // A frame that can't be had repeats the one before, so the timing holds.
            const QImage grabbed = grabber->grab(double(next) / kGifFramesPerSecond, kGifTolerance, kGifTolerance);
            if (!grabbed.isNull()) frame = grabbed;
        }
        ++next;
        progress.report(double(next) / count);
        return rgbRows(frame);
    };
    const platform::FfmpegOutcome outcome = platform::runFfmpeg(job);
    if (!outcome.ok()) {
        QFile::remove(temp);
        if (outcome.end == platform::FfmpegOutcome::End::timedOut)
            throw ToolTimedOut(format(localize("%@ took too long and was stopped"), QStringLiteral("ffmpeg")));
        throw ToolError(localize("The result couldn't be saved"));
    }
    return placeResult(ctx, temp, video, QString());
}

bool sureToOutgrow(const platform::FfmpegPosition& at, double duration, const platform::DataAlongTime& source,
                   qint64 mostBytes)
{
    if (!(duration > 0) || at.bytes < 0 || mostBytes <= 0) return false;
    const double done = at.seconds / duration;
    if (!(done >= kFirstLook) || done >= 1) return false;
    const std::optional<double> stored = source.shareAt(at.seconds);
    const double share = stored.value_or(done);
    if (!(share >= kFirstLook)) return false;
    // The encoder's reported time runs ahead of the bytes it has written (frames in flight,
    // its look-ahead), which only makes the projection smaller than the truth. A source
    // without an index may hold its data anywhere along the time: a wider margin.
    const double margin = (stored ? 0.5 : 0.8) * (1 - done);
    return double(at.bytes) / share >= double(mostBytes) * (1 + margin);
}

QString compressVideo(const JobContext& ctx, const QString& video, VideoSize size)
{
    const std::optional<platform::MediaInfo> info = platform::probeMedia(video);
    if (!info || !info->video) throw ToolError(localize("This video can't be exported"));
    const QString temp = tempURL(ctx, QStringLiteral("mp4"));
    // Only a copy below 97 % of the original is kept. A video that is already small costs a
    // part of an encode, not a whole one: the encode ends once its output so far is sure to
    // outgrow that, and at the latest when it has written that much (a copy stopped there is
    // cut short and never placed).
    const qint64 mostBytes = static_cast<qint64>(std::ceil(static_cast<double>(fileSize(video)) * 0.97));
    const platform::DataAlongTime source = platform::dataAlongTime(video);
    const double seconds = info->duration;
    const bool finished =
        runExport(ctx, compressArguments(video, *info, limitOf(size), temp, mostBytes), seconds, temp,
                  localize("This video can't be exported"), nullptr,
                  [&](const platform::FfmpegPosition& at) { return sureToOutgrow(at, seconds, source, mostBytes); });
    if (!finished) throw ToolError::nothingToDo(NothingToDo::alreadySmall);
    if (fileSize(temp) >= mostBytes) {
        QFile::remove(temp);
        throw ToolError::nothingToDo(NothingToDo::alreadySmall);
    }
    return keepIfSmaller(ctx, temp, video);
}

QSize cropCanvas(const QRectF& rect, double width, double height)
{
    return {evenLength(rect.width() * width), evenLength(rect.height() * height)};
}

QString cropVideo(const JobContext& ctx, const QString& video, const QRectF& rect)
{
    const platform::MediaInfo info = readMedia(video);
    if (!info.video) unreadable();
    const double width = info.video->uprightWidth();
    const double height = info.video->uprightHeight();
    const QSize canvasSize = cropCanvas(rect, width, height);

    Composition composition;
    composition.parts.push_back({video, info, info.duration, true, info.audio.has_value()});
    composition.hasVideo = true;
    composition.hasAudio = info.audio.has_value();
    // The chosen rectangle of the upright picture moves to the origin; the canvas cuts it off
    // at its right and bottom edges.
    const TransformStep step{0, 1, -rect.x() * width, -rect.y() * height};
    const VideoComposition canvas =
        makeVideoComposition(clampedFrameRate(info.video->frameRate, 24, 60), canvasSize.width(), canvasSize.height(),
                             info.duration, {step});
    const QString temp = exportComposition(ctx, composition, canvas, false);
    return placeResult(ctx, temp, video, QStringLiteral(" cropped"));
}

QString changeSpeed(const JobContext& ctx, const QString& file, MediaSpeed speed)
{
    const platform::MediaInfo info = readMedia(file);
    if (!info.video && !info.audio) unreadable();
    Composition composition;
    composition.parts.push_back({file, info, info.duration, info.video.has_value(), info.audio.has_value()});
    composition.hasVideo = info.video.has_value();
    composition.hasAudio = info.audio.has_value();
    composition.speed = speedFactor(speed);
    const QString temp = exportComposition(ctx, composition, std::nullopt, !info.video);
    return placeResult(ctx, temp, file, u' ' + title(speed));
}

QString joinMedia(const JobContext& ctx, const QStringList& files)
{
    if (files.size() < 2) throw ToolError(localize("Drop two or more to join them"));
    Composition composition;
    double renderWidth = 0, renderHeight = 0, frameRate = 0;
    std::vector<TransformStep> steps;
    double cursor = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const platform::MediaInfo info = readMedia(files[i]);
        // The result has a picture only when the first file has one; after a sound the
        // pictures of the later files are left out.
        if (i == 0) composition.hasVideo = info.video.has_value();
        CompositionPart part{files[i], info, info.duration, composition.hasVideo && info.video, info.audio.has_value()};
        if (info.video) {
            const double w = info.video->uprightWidth();
            const double h = info.video->uprightHeight();
            if (renderWidth == 0 && renderHeight == 0) {
                renderWidth = evenLength(w);
                renderHeight = evenLength(h);
                frameRate = std::clamp(info.video->frameRate, 24.0, 60.0);
            }
            // Every picture fits inside the first one's frame, centred.
            const double s = std::min(renderWidth / w, renderHeight / h);
            steps.push_back({cursor, s, (renderWidth - w * s) / 2, (renderHeight - h * s) / 2});
        }
        if (part.sound) composition.hasAudio = true;
        composition.parts.push_back(part);
        cursor += info.duration;
    }
    std::optional<VideoComposition> canvas;
    if (composition.hasVideo) {
        canvas = makeVideoComposition(clampedFrameRate(frameRate, 24, 60), renderWidth, renderHeight, cursor,
                                      std::move(steps));
    }
    const QString temp = exportComposition(ctx, composition, canvas, !composition.hasVideo);
    return placeResult(ctx, temp, files.first(), QStringLiteral(" joined"));
}

bool keepsMp4(const QString& file)
{
    const QString extension = QFileInfo(file).suffix().toLower();
    return extension == u"mp4" || extension == u"m4v";
}

QString convertVideo(const JobContext& ctx, const QString& video, VideoFormat format)
{
    const platform::MediaInfo info = readMedia(video, platform::ProbeDepth::header);
    // A sound alone would make a video with no picture.
    if (!info.video) throw ToolError(localize("This file has no video"));
    const QString temp = exportVideo(ctx, video, info, format == VideoFormat::mov, std::nullopt);
    return placeResult(ctx, temp, video, QString());
}

QString trimMedia(const JobContext& ctx, const QString& file, const QString& suffix, double start, double end)
{
    const platform::MediaInfo info = readMedia(file, platform::ProbeDepth::header);
    const TimeSpan span = TimeSpan::fromSeconds(start, end);
    // A stretch of no length is no file.
    if (span.end <= span.start) throw ToolError(localize("This file can't be exported"));
    const QString temp = info.video ? exportVideo(ctx, file, info, !keepsMp4(file), span)
                                    : exportAsset(ctx, file, info, ExportPreset::m4aSound, Container::m4a, span);
    return placeResult(ctx, temp, file, suffix);
}

QString removeSound(const JobContext& ctx, const QString& video)
{
    const platform::MediaInfo info = readMedia(video, platform::ProbeDepth::header);
    if (!info.video) noVideo();
    const Container container = keepsMp4(video) ? Container::mp4 : Container::mov;
    const QString temp = tempURL(ctx, extensionOf(container));
    const QString failure = localize("This file can't be exported");
    const ToolClock clock(ctx, info.duration);
    try {
        runExport(ctx, silentArguments(video, info, ExportPreset::passthrough, container, temp), info.duration, temp,
                  failure, &clock);
    } catch (const ToolTimedOut&) {
        throw;
    } catch (const ToolError&) {
        runExport(ctx, silentArguments(video, info, ExportPreset::highestQuality, container, temp), info.duration, temp,
                  failure, &clock);
    }
    return placeResult(ctx, temp, video, QStringLiteral(" silent"));
}

QString extractSound(const JobContext& ctx, const QString& video)
{
    const platform::MediaInfo info = readMedia(video, platform::ProbeDepth::header);
    if (!info.audio) throw ToolError(localize("This video has no sound"));
    // Both tries run on one clock, and a copy that hung ends the job: an encode after it would
    // start the wait over.
    const ToolClock clock(ctx, info.duration);
    // Sound already coded as M4A holds it is copied: in a fraction of the time, and without
    // the loss of a second encoding.
    if (fitsM4a(*info.audio)) {
        const QString temp = tempURL(ctx, extensionOf(Container::m4a));
        bool copied = false;
        try {
            runExport(ctx, soundCopyArguments(video, info, temp), info.duration, temp,
                      localize("This file can't be exported"), &clock);
            copied = true;
        } catch (const ToolTimedOut&) {
            throw;
        } catch (const ToolError&) {
            // The stream doesn't go into M4A as it is after all: encode it.
        }
        if (copied) return placeResult(ctx, temp, video, QString());
    }
    const QString temp = exportAsset(ctx, video, info, ExportPreset::m4aSound, Container::m4a, std::nullopt, &clock);
    return placeResult(ctx, temp, video, QString());
}

} // namespace kestrove
