#pragma once

#include "core/Action.h"
#include "platform/media/FfmpegCommand.h"
#include "platform/media/MediaProbe.h"
#include "tools/JobContext.h"

#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kestrove {

// The video and sound tools of the dials and editors. Each writes a temporary file, places it
// beside the original (or where the job's context says) and returns the placed path; each
// throws ToolError with the finished text. They block while the ffmpeg command works and
// report progress through the context.

// The first 15 s of a video as a looping GIF, 12 frames a second, within 540 × 540.
QString makeGIF(const JobContext& ctx, const QString& video);
inline constexpr int kGifSeconds = 15;
// Frames of a GIF for a video of this length.
int gifFrameCount(double seconds);

// A smaller copy fitted within the size (never enlarged), " compressed", kept only when at
// least 3 % smaller.
QString compressVideo(const JobContext& ctx, const QString& video, VideoSize size);
// Whether an encode `duration` seconds long that has written `at.bytes` by `at.seconds` is sure
// to end over `mostBytes`: what it wrote, against the share of the source's data stored up to
// the same time (or the share of the time, for a source without an index), projected over the
// whole, with a margin that narrows as the encode goes on. Never before a tenth of the clip
// and of the source's data; the last word is the encoder's own size limit.
bool sureToOutgrow(const platform::FfmpegPosition& at, double duration, const platform::DataAlongTime& source,
                   qint64 mostBytes);

// The part of the upright picture inside `rect` (unit coordinates, origin top left), " cropped".
QString cropVideo(const JobContext& ctx, const QString& video, const QRectF& rect);
// The size of that part: each side 2 × round(side × length / 2), at least 2.
QSize cropCanvas(const QRectF& rect, double width, double height);

// Played faster or slower, the sound keeping its pitch: " 2×", " 0.5×", " 1.5×".
QString changeSpeed(const JobContext& ctx, const QString& file, MediaSpeed speed);

// The files one after the other in the order given, named after the first, " joined".
QString joinMedia(const JobContext& ctx, const QStringList& files);

// The video in another container, its streams copied where they fit.
QString convertVideo(const JobContext& ctx, const QString& video, VideoFormat format);

// The stretch from `start` to `end` seconds, placed with `suffix`: MP4 for mp4 and m4v
// videos, MOV for other videos, M4A for sound.
QString trimMedia(const JobContext& ctx, const QString& file, const QString& suffix, double start, double end);

// The video without its sound, " silent".
QString removeSound(const JobContext& ctx, const QString& video);

// The sound of a video as an M4A file of the same name.
QString extractSound(const JobContext& ctx, const QString& video);

// Which container keeps a trimmed or silenced video: MP4 for "mp4" and "m4v", else MOV.
bool keepsMp4(const QString& file);

} // namespace kestrove
