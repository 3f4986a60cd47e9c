#pragma once

#include "tools/JobContext.h"
#include "tools/JobResult.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

#include <vector>

namespace kestrove {

// The bounds of the parts of a file of `duration` seconds cut at `times`: 0, the cut times that
// lie more than 0.05 s inside the file in ascending order (equal ones kept), the duration.
std::vector<double> cutBounds(double duration, QList<double> times);

// Cuts a video or sound file into consecutive parts, " part 1", " part 2", ..., each made by
// trimMedia. Stops at the first part that fails: the result holds the parts made before it and
// that one failure. Never throws.
JobResult cutMedia(const JobContext& ctx, const QString& file, const QList<double>& times);

// The picture of a video at each time, in time order, as JPEG files " frame", " frame 2", ...
// A picture that can't be had, encoded or placed adds one failure; the others are still made.
// Never throws.
JobResult extractFrames(const JobContext& ctx, const QString& video, const QList<double>& times);

// The upright picture of a video at a time: never one from before it, one up to 0.1 s after
// it, at the very end the last one. Throws ToolError "This file can't be read".
QImage frameImage(const QString& video, double seconds);

// The pictures of a filmstrip: `count` frames taken at the middles of equal stretches of the
// video, each fitted within `within`, handed to `each` in time order as they are made. A
// picture that can't be had is skipped. Stops early when `more` says so. Blocks; for a worker.
void filmstripFrames(const QString& video, double duration, int count, QSize within,
                     const std::function<void(const QImage&)>& each, const std::function<bool()>& more);

// A date with day, month name, year, hour and minute, in the interface's language ("5 March
// 2024 at 14:07"; "5 Mart 2024 14:07").
QString dateText(const QDateTime& date);

} // namespace kestrove
