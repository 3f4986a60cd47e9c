#include "tools/MediaExport.h"

#include "core/Format.h"
#include "core/Texts.h"
#include "platform/media/FfmpegCommand.h"
#include "tools/Placement.h"
#include "tools/ToolError.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace kestrove {

void MediaProgress::report(double share)
{
    if (!ctx_.progress) return;
    const int percent = std::clamp(static_cast<int>(share * 100), 0, 100);
    if (percent == shown_) return;
    if (since_.isValid() && since_.elapsed() < 250) return;
    since_.start();
    shown_ = percent;
    ctx_.progress(format(localize("%d %%"), percent));
}

ToolClock::ToolClock(const JobContext& ctx, double seconds)
{
    using namespace std::chrono;
    since_.start();
    const double allowed = std::min(86400.0, 600 + 20 * std::max(0.0, seconds));
    limit_ = ctx.toolTimeLimit ? *ctx.toolTimeLimit : milliseconds(static_cast<qint64>(allowed * 1000));
}

std::chrono::milliseconds ToolClock::left() const
{
    return std::max(std::chrono::milliseconds(0), limit_ - std::chrono::milliseconds(since_.elapsed()));
}

std::chrono::milliseconds ToolClock::silence() const
{
    return std::min<std::chrono::milliseconds>(std::chrono::minutes(2), limit_);
}

platform::MediaInfo readMedia(const QString& path, platform::ProbeDepth depth)
{
    std::optional<platform::MediaInfo> info = platform::probeMedia(path, depth);
    if (!info) throw ToolError(localize("This file can't be read"));
    return *info;
}

bool runExport(const JobContext& ctx, const QStringList& arguments, double seconds, const QString& temp,
               const QString& failure, const ToolClock* clock,
               const std::function<bool(const platform::FfmpegPosition&)>& stopWhen)
{
    const ToolClock own(ctx, seconds);
    if (!clock) clock = &own;
    MediaProgress progress(ctx);
    platform::FfmpegJob job;
    job.arguments = arguments;
    job.expectedSeconds = seconds;
    job.progress = [&](double share) { progress.report(share); };
    job.timeLimit = clock->left();
    job.silenceLimit = clock->silence();
    job.stopWhen = stopWhen;
    const platform::FfmpegOutcome outcome =
        job.timeLimit.count() > 0 ? platform::runFfmpeg(job)
                                  : platform::FfmpegOutcome{platform::FfmpegOutcome::End::timedOut, -1, {}};
    if (outcome.ok()) return true;
    QFile::remove(temp);
    switch (outcome.end) {
    case platform::FfmpegOutcome::End::stopped: return false;
    case platform::FfmpegOutcome::End::notStarted:
        throw ToolError(format(localize("%@ couldn't be started"), QStringLiteral("ffmpeg")));
    case platform::FfmpegOutcome::End::timedOut:
        throw ToolTimedOut(format(localize("%@ took too long and was stopped"), QStringLiteral("ffmpeg")));
    default: throw ToolError(failure);
    }
}

QString exportAsset(const JobContext& ctx, const QString& source, const platform::MediaInfo& info, ExportPreset preset,
                    Container container, const std::optional<TimeSpan>& span, const ToolClock* clock)
{
    const QString temp = tempURL(ctx, extensionOf(container));
    const double seconds = span ? span->seconds() : info.duration;
    runExport(ctx, exportArguments(source, info, preset, container, span, temp), seconds, temp,
              localize("This file can't be exported"), clock);
    return temp;
}

namespace {

// A stream copy starts at the key frame before the span, and the container hides the frames
// before it. Where the encoder reordered frames (B-frames) the copy also runs on to the anchor
// frame those depend on: a few frames past the end, up to a quarter of a second. That much is
// kept: it can't be seen, and re-encoding a long video only to drop it would take minutes and
// cost quality. A copy further off is not the span asked for.
constexpr double kReorderedOverrun = 0.25;

bool keepsToSpan(const QString& file, const platform::MediaInfo& source, const TimeSpan& span)
{
    // The header of the file just written says how long its streams are.
    const std::optional<platform::MediaInfo> result = platform::probeMedia(file, platform::ProbeDepth::header);
    if (!result) return false;
    if (!source.video || !result->video) return true;
    const double frame = source.video->frameRate > 0 ? 1.0 / source.video->frameRate : 0.04;
    const double wanted = std::min(span.seconds(), std::max(0.0, source.duration - span.startSeconds()));
    const double got = result->video->duration > 0 ? result->video->duration : result->duration;
    const double slack = frame + (source.video->reorderDelay > 0 ? kReorderedOverrun : 0) + 0.002;
    return got > wanted - frame - 0.002 && got < wanted + slack;
}

} // namespace

QString exportVideo(const JobContext& ctx, const QString& source, const platform::MediaInfo& info, bool mov,
                    const std::optional<TimeSpan>& span)
{
    const Container container = mov ? Container::mov : Container::mp4;
    const ToolClock clock(ctx, span ? span->seconds() : info.duration);
    try {
        const QString copied = exportAsset(ctx, source, info, ExportPreset::passthrough, container, span, &clock);
        if (!span || keepsToSpan(copied, info, *span)) return copied;
        QFile::remove(copied);
    } catch (const ToolTimedOut&) {
        throw;
    } catch (const ToolError&) {
        // The streams don't go into this container as they are: encode them.
    }
    return exportAsset(ctx, source, info, ExportPreset::highestQuality, container, span, &clock);
}

QString exportComposition(const JobContext& ctx, const Composition& composition,
                          const std::optional<VideoComposition>& video, bool audioOnly)
{
    const bool soundOnly = audioOnly || !composition.hasVideo;
    const QString temp = tempURL(ctx, extensionOf(soundOnly ? Container::m4a : Container::mp4));
    runExport(ctx, compositionArguments(composition, video, audioOnly, temp), composition.duration(), temp,
              localize("This file can't be exported"));
    return temp;
}

} // namespace kestrove
