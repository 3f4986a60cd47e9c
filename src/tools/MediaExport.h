#pragma once

#include "platform/media/FfmpegCommand.h"
#include "platform/media/MediaProbe.h"
#include "tools/JobContext.h"
#include "tools/MediaArguments.h"
#include "tools/ToolError.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kestrove {

// Hands a job's progress to the busy card as "42 %", at most four times a second and only
// when the number changes.
class MediaProgress {
public:
    explicit MediaProgress(const JobContext& ctx) : ctx_(ctx) {}
    void report(double share);

private:
    const JobContext& ctx_;
    QElapsedTimer since_;
    int shown_ = -1;
};

// The time the ffmpeg runs of one job get together. A second attempt (a re-encode after a
// stream copy that didn't fit) runs on what the first one left, never on a fresh limit.
class ToolClock {
public:
    // The limit: generous for slow machines and long films (ten minutes and twenty seconds
    // per second of result), or the context's own.
    ToolClock(const JobContext& ctx, double seconds);
    std::chrono::milliseconds left() const;
    // The longest quiet spell a run may have: two minutes, never more than what is left.
    std::chrono::milliseconds silence() const;

private:
    QElapsedTimer since_;
    std::chrono::milliseconds limit_;
};

// A run stopped for taking too long: not to be tried again another way.
class ToolTimedOut : public ToolError {
public:
    using ToolError::ToolError;
};

// The facts of a media file, or ToolError "This file can't be read". Tools that copy streams
// take them from the header (see platform::ProbeDepth); ffmpeg reads the streams itself.
platform::MediaInfo readMedia(const QString& path, platform::ProbeDepth depth = platform::ProbeDepth::decoded);

// Runs one export of the ffmpeg command into `temp`, reporting progress over `seconds` of
// result, within the job's `clock` (a clock of its own when none). On failure the temporary
// file is removed and ToolError `failure` is thrown; a run that can't start says so, and one
// that hangs or runs out of time throws ToolTimedOut. A run that `stopWhen` ends returns false,
// its file removed.
bool runExport(const JobContext& ctx, const QStringList& arguments, double seconds, const QString& temp,
               const QString& failure, const ToolClock* clock = nullptr,
               const std::function<bool(const platform::FfmpegPosition&)>& stopWhen = {});

// Exports a file whole or over a span with a preset into a new temporary file and returns it.
// Throws "This file can't be exported" when the export fails.
QString exportAsset(const JobContext& ctx, const QString& source, const platform::MediaInfo& info, ExportPreset preset,
                    Container container, const std::optional<TimeSpan>& span, const ToolClock* clock = nullptr);

// A video as MP4 or MOV: its streams copied when the container takes them (and, for a span,
// when the copy keeps to the span), else re-encoded at the highest quality.
QString exportVideo(const JobContext& ctx, const QString& source, const platform::MediaInfo& info, bool mov,
                    const std::optional<TimeSpan>& span);

// Writes a composition into a new temporary MP4 file, or M4A when it holds sound only.
// Throws "This file can't be exported" when the export fails.
QString exportComposition(const JobContext& ctx, const Composition& composition,
                          const std::optional<VideoComposition>& video, bool audioOnly);

} // namespace kestrove
