#pragma once

#include "platform/media/MediaProbe.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kestrove {

// The argument lists of the ffmpeg command for every media export. Pure functions: what a
// file holds comes in as its probe, so each list can be checked as it stands.

// A stretch of a file in media time, counted in 1/600 s as the editors' times are.
struct TimeSpan {
    static constexpr qint64 scale = 600;
    qint64 start = 0;
    qint64 end = 0;
    static TimeSpan fromSeconds(double start, double end);
    double startSeconds() const { return double(start) / scale; }
    double seconds() const { return double(end - start) / scale; }
    friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

// How an export writes its streams: copied as they are, re-encoded at the highest quality
// (H.264 and AAC), or the sound alone as AAC.
enum class ExportPreset { passthrough, highestQuality, m4aSound };
enum class Container { mp4, mov, m4a };

QString extensionOf(Container container); // "mp4", "mov", "m4a"

// AAC is written at 48 kHz at most; a higher rate is resampled, never relabelled.
inline constexpr int kHighestAacRate = 48000;

// Seconds as the command reads them: fixed point, no trailing zeros ("1.5", "4.25", "2").
QString secondsText(double seconds);

// The even length for an encoder: 2 × round(L / 2), halves away from zero, at least 2.
int evenLength(double length);

// A frame rate clamped to a range and rounded to a whole number (halves away from zero).
int clampedFrameRate(double rate, int lowest, int highest);

// One file exported whole or over a span.
QStringList exportArguments(const QString& source, const platform::MediaInfo& info, ExportPreset preset,
                            Container container, const std::optional<TimeSpan>& span, const QString& output);

// The first sound stream copied as it is into M4A, for sound coded the way M4A holds it.
bool fitsM4a(const platform::AudioStreamInfo& audio);
QStringList soundCopyArguments(const QString& source, const platform::MediaInfo& info, const QString& output);

// A video without its sound: the first picture stream copied, or re-encoded at the highest
// quality, and its display turn kept.
QStringList silentArguments(const QString& source, const platform::MediaInfo& info, ExportPreset preset,
                            Container container, const QString& output);

// A video fitted within a size box (never enlarged), H.264 and AAC in MP4.
struct SizeLimit {
    int longSide = 0;
    int shortSide = 0;
};
QSize fittedSize(double width, double height, SizeLimit limit);
// With `mostBytes` above 0 the command stops writing once the file has reached that size.
QStringList compressArguments(const QString& source, const platform::MediaInfo& info, SizeLimit limit,
                              const QString& output, qint64 mostBytes = 0);

// An animated GIF from raw RGB frames on the standard input, 12 frames a second, looping.
QStringList gifArguments(QSize frameSize, int framesPerSecond, const QString& output);

// The re-encode of the size fitting: the picture in its coded orientation at the planned
// size with its display turn kept, at an average bit rate; the sound as stereo AAC.
struct FitEncoding {
    qint64 videoBitRate = 0;
    qint64 audioBitRate = 0; // 0: no sound in the result
    int width = 0;
    int height = 0;
};
QStringList fitArguments(const QString& source, const platform::MediaInfo& info, const FitEncoding& encoding,
                         const QString& output);

// ---- Compositions: several files (or one) laid end to end, changed in speed, their
// pictures placed on one canvas.

// One file on the timeline: it starts where the one before it ends and lasts `duration`
// (its own length); a part without picture or sound leaves black or silence.
struct CompositionPart {
    QString path;
    platform::MediaInfo info;
    double duration = 0;
    bool picture = false; // its picture is used
    bool sound = false;   // its sound is used
};

struct Composition {
    std::vector<CompositionPart> parts;
    bool hasVideo = false; // the result has a picture track
    bool hasAudio = false; // the result has a sound track
    double speed = 1;      // played this many times as fast; the length becomes length / speed
    double duration() const;
};

// From a time on the timeline, the upright picture of the part playing is scaled by `scale`
// and its top-left corner put at (x, y) on the canvas.
struct TransformStep {
    double time = 0;
    double scale = 1;
    double x = 0;
    double y = 0;
};

// The canvas the pictures are drawn on: its size (even), its frame rate and the placements.
struct VideoComposition {
    double width = 0;
    double height = 0;
    int frameRate = 30;
    double duration = 0;
    std::vector<TransformStep> steps;
};

VideoComposition makeVideoComposition(int frameRate, double width, double height, double duration,
                                      std::vector<TransformStep> steps);

QStringList compositionArguments(const Composition& composition, const std::optional<VideoComposition>& video,
                                 bool audioOnly, const QString& output);

} // namespace kestrove
